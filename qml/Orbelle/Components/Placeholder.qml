import QtQuick 2.15
import Orbelle.Theme 1.0

Checkerboard {
    Rectangle {
        anchors.centerIn: parent
        width: parent.units.dp(5)
        height: width
        color: Theme.color.danger.hex
    }
}
