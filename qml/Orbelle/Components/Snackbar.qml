import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Short notices at the bottom of the parent, one at a time in arrival order:
// a notice that arrives while another shows waits its turn.
B.CRectangle {
    id: root

    property int holdDuration: 2500
    property int textFadeInDuration: 1350
    property int slideInDuration: 375
    property int slideOutDuration: 145
    readonly property string currentText: _text.text
    readonly property bool busy: _sequence.running
    readonly property int pending: _queue.length
    property real _shown: 0
    property var _queue: []

    function show(message) {
        _queue.push(String(message));
        _queueChanged();
        _process();
    }
    function _process() {
        if (_sequence.running || _queue.length === 0)
            return;
        _text.text = _queue.shift();
        _queueChanged();
        _sequence.start();
    }

    height: units.dp(48)
    width: Math.max(units.dp(288), Math.min(_text.implicitWidth + units.dp(48), units.dp(568)))
    radius: units.dp(2)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: parent ? parent.height - _shown * height : 0
    visible: _shown > 0
    themeColorInfo: Theme.color.bg_snackbar

    B.CText {
        id: _text

        anchors.fill: parent
        anchors.leftMargin: root.units.dp(24)
        anchors.rightMargin: root.units.dp(24)
        verticalAlignment: Text.AlignVCenter
        themeFontInfo: Theme.font.subheading
        themeColorInfo: Theme.color.white
        opacity: 0
    }

    SequentialAnimation {
        id: _sequence

        onRunningChanged: if (!running)
                              Qt.callLater(root._process)

        ParallelAnimation {
            NumberAnimation {
                target: root
                property: "_shown"
                to: 1
                duration: root.slideInDuration
                easing.type: Easing.OutExpo
            }
            NumberAnimation {
                target: _text
                property: "opacity"
                from: 0
                to: 0.95
                duration: root.textFadeInDuration
                easing.type: Easing.OutExpo
            }
        }
        PauseAnimation {
            duration: root.holdDuration
        }
        ParallelAnimation {
            NumberAnimation {
                target: root
                property: "_shown"
                to: 0
                duration: root.slideOutDuration
                easing.type: Easing.OutExpo
            }
            NumberAnimation {
                target: _text
                property: "opacity"
                to: 0
                duration: root.slideOutDuration
                easing.type: Easing.OutExpo
            }
        }
    }
}
