import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Style 1.0 as St

Button {
    id: root

    property ThemeButtonInfo themeButtonInfo: Theme.button.flatDefault
    property Component iconComponent
    property real maxWidth: -1
    property alias shortcut: _shortcut.sequence
    property alias shortcutContext: _shortcut.context
    // Set by the owner while the model works on a click; the model's answer
    // (a change of remoteChecked) ends it.
    property bool working: false
    property int workingTimeout: 2500
    readonly property bool pressedOrTouched: pressed
    // A touch that never ends its hover would keep the button lit on Windows.
    property int hoverResetInterval: 1500
    property bool _hoverCopy: hovered

    signal workingTimedOut

    height: units.dp(themeButtonInfo.height)
    style: St.ButtonStyle {
        hovered: root._hoverCopy
    }

    onRemoteCheckedChanged: working = false
    onHoveredChanged: if (hovered && B.OrbelleGlobals.osWindows)
                          _hoverReset.restart()
    Component.onCompleted: {
        if (themeButtonInfo.width !== 0)
            width = Qt.binding(function () {
                return units.dp(themeButtonInfo.width);
            });
    }

    Timer {
        interval: root.workingTimeout
        running: root.working
        // Only reports: whether to give up is the owner's decision.
        onTriggered: root.workingTimedOut()
    }
    Timer {
        id: _hoverReset

        interval: root.hoverResetInterval
        onTriggered: root._hoverCopy = false
    }
    Shortcut {
        id: _shortcut

        context: Qt.ApplicationShortcut
        enabled: root.enabled
        onActivated: root.clicked()
    }
}
