import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// The round handle with its halo, shared by the two sliders.
Item {
    id: root

    property B.Units units
    property bool pressed: false
    property bool tickmarks: false
    property ThemeColorInfo colorInfo
    property ThemeColorInfo haloColorInfo
    property real haloOpacity: 0

    implicitWidth: units.dp(14)
    implicitHeight: units.dp(14)

    Rectangle {
        anchors.centerIn: parent
        width: root.units.dp(36)
        height: width
        radius: width / 2
        color: root.haloColorInfo.hex
        opacity: root.haloOpacity

        Behavior on opacity {
            NumberAnimation {
                duration: 750
            }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.units.dp(root.pressed ? 14 : 11)
        height: width
        radius: width / 2
        color: root.colorInfo.hex
    }
    Behavior on x {
        enabled: root.tickmarks
        NumberAnimation {
            duration: 100
            easing.type: Easing.Linear
        }
    }
}
