import QtQuick 2.15
import QtGraphicalEffects 1.15
import Orbelle.Base 1.0 as B

// A country flag: never tinted, clipped to a rounded rectangle.
B.SVG {
    id: root

    property string code: "gb"
    // false: 4:3 artwork, true: 1:1.
    property bool square: false
    property real radius: 0

    targetHeight: units.dp(128)
    source: "svg/" + (square ? "1x1" : "4x3") + "/" + code + ".svg"
    themeColorInfo: null
    image.mipmap: true
    // The software scene graph draws no mask: there the image provider cuts
    // the corners.
    image.visible: softwareScene
    providerCornerRadius: radius * dpr
    layer.enabled: false

    OpacityMask {
        visible: !root.softwareScene
        anchors.fill: root.image
        scale: root.image.scale
        transformOrigin: Item.TopLeft
        source: root.image
        maskSource: Rectangle {
            width: root.image.width
            height: root.image.height
            radius: root.radius * root.dpr
        }
    }
}
