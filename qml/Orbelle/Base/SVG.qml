import QtQuick 2.15 as QQ
import QtGraphicalEffects 1.15
import Orbelle.Base 1.0
import Orbelle.Theme 1.0

// A vector image rendered at the screen's pixel ratio and scaled back, so it
// stays sharp on high-density screens; tinted by a colour overlay unless its
// colour info is null. The software scene graph (a desktop without OpenGL)
// draws no shader effects: there the kit's image provider tints the image
// itself, with the overlay's colour.
QQ.Item {
    id: root

    property Units units: Units {
        host: root
    }
    property url source
    property real targetWidth: -1
    property real targetHeight: -1
    property ThemeColorInfo themeColorInfo: Theme.color.primaryText
    property real dpr: ScreenDensity.devicePixelRatio
    property alias image: _image
    property alias colorOverlay: _overlay
    property alias color: _overlay.color
    // Where the image provider does what the shader effects would (the
    // software scene graph): corners of this radius, in image pixels, for an
    // item whose mask draws nothing there.
    property real providerCornerRadius: 0
    readonly property bool softwareScene: QQ.GraphicsInfo.api === QQ.GraphicsInfo.Software
    // Only the kit's own images come through its provider.
    readonly property bool _kitImage: String(root.source).indexOf("qrc:/") === 0
    readonly property bool _providerTints: !!themeColorInfo && softwareScene && _kitImage

    width: _image.width / dpr
    height: _image.height / dpr
    opacity: themeColorInfo ? themeColorInfo.opacity : 1

    QQ.Image {
        id: _image

        // The kit's own resources come through its image provider, which reads
        // each with the reader of its format (resource_image_provider.h).
        source: {
            if (!root._kitImage)
                return root.source;
            var id = "image://orbelle/" + String(root.source).replace(/^qrc:\/+/, "");
            var options = [];
            // A colour text is "#RRGGBB", or "#AARRGGBB" when not opaque.
            if (root._providerTints)
                options.push("tint=" + String(_overlay.color).substring(1));
            if (root.softwareScene && root.providerCornerRadius > 0)
                options.push("radius=" + root.providerCornerRadius);
            return options.length > 0 ? id + "?" + options.join("&") : id;
        }

        // 0 leaves a side to the aspect ratio (or both to the natural size).
        sourceSize: Qt.size(root.targetWidth >= 0 ? root.targetWidth * root.dpr : 0,
                            root.targetHeight >= 0 ? root.targetHeight * root.dpr : 0)
        scale: 1 / root.dpr
        transformOrigin: QQ.Item.TopLeft
        visible: !root.themeColorInfo || root._providerTints
        smooth: true
        cache: true
    }
    ColorOverlay {
        id: _overlay

        anchors.fill: _image
        source: _image
        scale: _image.scale
        transformOrigin: QQ.Item.TopLeft
        visible: !!root.themeColorInfo && !root._providerTints
        color: root.themeColorInfo ? root.themeColorInfo.hex : "transparent"
        cached: true
    }
}
