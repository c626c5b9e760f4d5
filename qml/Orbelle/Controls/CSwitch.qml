import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import QtGraphicalEffects 1.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// A switch whose change the model may refuse: a toggle only asks (wantsCheck /
// wantsUncheck); the model's answer arrives as remoteChecked.
C1.Switch {
    id: root

    property bool checkable: true
    property bool remoteChecked: false
    property int springBackInterval: 350
    readonly property bool shownChecked: checkable ? checked : remoteChecked
    property B.Units units: B.Units {
        host: root
    }
    property bool _quiet: false

    signal wantsCheck
    signal wantsUncheck

    function _setQuietly(v) {
        _quiet = true;
        checked = v;
        _quiet = false;
    }

    onRemoteCheckedChanged: _setQuietly(remoteChecked)
    onCheckedChanged: {
        if (_quiet)
            return;
        if (checked)
            wantsCheck();
        else
            wantsUncheck();
        if (!checkable && checked && !remoteChecked)
            _springBack.restart();
    }
    Component.onCompleted: _setQuietly(remoteChecked)

    Timer {
        id: _springBack

        interval: root.springBackInterval
        onTriggered: if (!root.checkable && root.checked && !root.remoteChecked)
                         root._setQuietly(false)
    }

    style: S.SwitchStyle {
        // The panel, not the platform's, places the handle: it must follow the
        // displayed state, which for a non-checkable switch is the model's.
        panel: Item {
            id: _panel

            property Item __handle: _knob
            readonly property bool softwareScene: GraphicsInfo.api === GraphicsInfo.Software
            property int min: 0
            property int max: width - _knob.width

            function _sync() {
                _knob.x = root.shownChecked ? max : min;
            }

            implicitWidth: root.units.dp(32)
            implicitHeight: root.units.dp(18)
            onMaxChanged: _sync()
            Component.onCompleted: _sync()

            Connections {
                target: root
                function onShownCheckedChanged() {
                    _panel._sync();
                }
                function onCheckedChanged() {
                    // After the control has moved the handle to `checked`.
                    Qt.callLater(_panel._sync);
                }
            }
            Rectangle {
                readonly property ThemeColorInfo info: !root.enabled ? Theme.color.controlTrackDisabled
                                                                     : root.shownChecked ? Theme.color.controlTrackOn
                                                                                         : Theme.color.controlTrackOff

                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: root.units.dp(13.5)
                radius: height / 2
                color: info.hex
                opacity: info.opacity
            }
            DropShadow {
                anchors.fill: _knob
                visible: !_panel.softwareScene
                source: _knob
                verticalOffset: root.units.dp(1)
                radius: 5
                samples: 16
                color: Qt.rgba(0, 0, 0, 0.75)
            }
            // The software scene graph (a desktop without OpenGL, or with only
            // a software one) draws no shader effects: discs a pixel wider
            // each, from the knob's own size, stand for the blurred shadow.
            // Their opacities stack to what the blur leaves on the first
            // four pixels below the knob (49, 23, 7 and 2 % black).
            Repeater {
                model: _panel.softwareScene ? [0.338, 0.172, 0.055, 0.016] : []

                Rectangle {
                    required property real modelData
                    required property int index
                    readonly property int grow: index

                    x: _knob.x - grow
                    y: _knob.y + root.units.dp(1) - grow
                    width: _knob.width + 2 * grow
                    height: width
                    radius: width / 2
                    color: Qt.rgba(0, 0, 0, modelData)
                }
            }
            Rectangle {
                id: _knob

                width: root.units.dp(18)
                height: width
                radius: width / 2
                color: (!root.enabled ? Theme.color.controlThumbDisabled
                                      : root.shownChecked ? Theme.color.controlThumbOn : Theme.color.controlThumbOff).hex

                Behavior on x {
                    enabled: !root.pressed
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }
    }
}
