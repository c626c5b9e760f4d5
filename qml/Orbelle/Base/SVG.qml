import QtQuick 2.15 as QQ
import QtGraphicalEffects 1.15
import Orbelle.Base 1.0
import Orbelle.Theme 1.0

// A vector image rendered at the screen's pixel ratio and scaled back, so it
// stays sharp on high-density screens; tinted by a colour overlay unless its
// colour info is null.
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

    width: _image.width / dpr
    height: _image.height / dpr
    opacity: themeColorInfo ? themeColorInfo.opacity : 1

    QQ.Image {
        id: _image

        // The kit's own resources come through its image provider, which reads
        // each with the reader of its format (resource_image_provider.h).
        source: {
            var s = String(root.source);
            return s.indexOf("qrc:/") === 0 ? "image://orbelle/" + s.replace(/^qrc:\/+/, "") : root.source;
        }

        // 0 leaves a side to the aspect ratio (or both to the natural size).
        sourceSize: Qt.size(root.targetWidth >= 0 ? root.targetWidth * root.dpr : 0,
                            root.targetHeight >= 0 ? root.targetHeight * root.dpr : 0)
        scale: 1 / root.dpr
        transformOrigin: QQ.Item.TopLeft
        visible: !root.themeColorInfo
        smooth: true
        cache: true
    }
    ColorOverlay {
        id: _overlay

        anchors.fill: _image
        source: _image
        scale: _image.scale
        transformOrigin: QQ.Item.TopLeft
        visible: !!root.themeColorInfo
        color: root.themeColorInfo ? root.themeColorInfo.hex : "transparent"
        cached: true
    }
}
