import QtQuick 2.15
import Orbelle.Base 1.0 as B

// A soft shadow hanging off one edge of the parent.
B.Item {
    id: root

    property string direction: "down"
    property real size: units.dp(5)
    readonly property bool _horizontal: direction === "down" || direction === "up"

    opacity: 0.3
    width: _horizontal ? (parent ? parent.width : 0) : size
    height: _horizontal ? size : (parent ? parent.height : 0)
    x: direction === "left" ? -size : direction === "right" ? (parent ? parent.width : 0) : 0
    y: direction === "up" ? -size : direction === "down" ? (parent ? parent.height : 0) : 0

    Image {
        anchors.centerIn: parent
        width: root._horizontal ? root.width : root.height
        height: root.size
        // assets/ beside this file, through the kit's image provider (resource_image_provider.h).
        source: "image://orbelle/Orbelle/Fx/assets/shadow_50_001.png"
        rotation: ({
                "down": 0,
                "up": 180,
                "left": 90,
                "right": 270
            })[root.direction] || 0
    }
}
