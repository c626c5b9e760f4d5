import QtQuick 2.15
import Orbelle.Components 1.0 as C

// An avatar with an image (the de flag: black, red and gold bands) on a white
// stage: the image shows inside the circle, the stage outside it.
Rectangle {
    readonly property bool ready: _avatar.imageReady

    width: 80
    height: 80
    color: "white"

    C.Avatar {
        id: _avatar

        x: 8
        y: 8
        size: 64
        asynchronous: false
        backgroundEnabled: false
        initials: "AB"
        imageSource: "qrc:/Orbelle/Icons/Flags/svg/1x1/de.svg"
    }
}
