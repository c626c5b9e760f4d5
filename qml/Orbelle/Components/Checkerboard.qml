import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

Canvas {
    id: root

    property B.Units units: B.Units {
        host: root
    }
    property color color: Theme.color.primary.hex
    property real contrast: 1.05
    readonly property real squareSize: units.dp(25)

    onColorChanged: requestPaint()
    onContrastChanged: requestPaint()
    onPaint: {
        var ctx = getContext("2d");
        var s = squareSize;
        var other = Qt.lighter(color, contrast);
        for (var y = 0; y * s < height; ++y) {
            for (var x = 0; x * s < width; ++x) {
                ctx.fillStyle = (x + y) % 2 === 0 ? color : other;
                ctx.fillRect(x * s, y * s, s, s);
            }
        }
    }
}
