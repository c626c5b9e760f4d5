import QtQuick 2.15
import Orbelle.Base 1.0 as B

// Dims what lies under it and catches the mouse while enabled.
MouseArea {
    id: root

    property alias color: _cover.color

    hoverEnabled: enabled
    acceptedButtons: Qt.AllButtons
    onWheel: wheel.accepted = true

    Rectangle {
        id: _cover

        anchors.fill: parent
        color: "black"
        opacity: root.enabled ? 0.75 : 0

        Behavior on opacity {
            B.CNumberAnimation {
                complex: false
            }
        }
    }
}
