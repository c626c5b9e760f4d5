import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Action 1.0 as Action

Loader {
    id: root

    property bool show: true
    property B.Units units: B.Units {
        host: root
    }
    property real size: units.dp(16)
    property real borderWidth: size * 0.07
    property color bgColor: Theme.color.bg_sidebar.hex

    active: show || opacity > 0
    opacity: show ? 1 : 0

    Behavior on opacity {
        B.CNumberAnimation {}
    }

    sourceComponent: Rectangle {
        width: root.size
        height: root.size
        radius: width / 2
        color: Theme.color.info.hex
        border.width: root.borderWidth
        border.color: root.bgColor

        Action.Grade {
            anchors.centerIn: parent
            size: root.size / 1.6
            themeColorInfo: Theme.color.white
        }
    }
}
