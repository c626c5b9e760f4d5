import QtQuick 2.15

Image {
    readonly property string neutral: "lut_neutral"
    readonly property string webcam: "lut_webcam"
    readonly property string webcamWarm: "lut_webcam_warm"
    readonly property string warmSoft: "lut_warm_soft"
    readonly property string warmCrisp: "lut_warm_crisp"
    readonly property string warmRetro: "lut_warm_retro"
    readonly property string warmRetro2: "lut_warm_retro2"
    property string name: neutral

    // qrc:/Orbelle/Fx/assets/, through the kit's image provider (resource_image_provider.h).
    source: "image://orbelle/Orbelle/Fx/assets/" + name + ".png"
    // The table is read texel by texel: no smoothing between tiles.
    smooth: false
    mipmap: false
}
