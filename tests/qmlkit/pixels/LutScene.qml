import QtQuick 2.15
import Orbelle.Fx 1.0

Item {
    id: root

    readonly property var colours: ["#000000", "#ffffff", "#ff0000", "#00ff00", "#0000ff", "#804020", "#2080c0",
        "#7f7f7f", "#13579b", "#fedcba"]
    readonly property bool ready: lut.status === Image.Ready

    width: 20 * colours.length
    height: 40

    Row {
        id: swatches

        Repeater {
            model: root.colours

            Rectangle {
                width: 20
                height: 20
                color: modelData
            }
        }
    }
    LUT {
        id: lut

        visible: false
    }
    LUTShader {
        y: 20
        width: swatches.width
        height: 20
        src: ShaderEffectSource {
            sourceItem: swatches
            hideSource: false
        }
        lut: lut
    }
}
