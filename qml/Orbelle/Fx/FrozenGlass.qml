import QtQuick 2.15
import QtGraphicalEffects 1.15

Item {
    id: root

    property Item source
    property real radius: 25
    property color color: "black"

    clip: true

    Rectangle {
        anchors.fill: parent
        color: root.color
    }
    FastBlur {
        anchors.fill: parent
        source: root.source
        radius: root.radius
        cached: true
    }
}
