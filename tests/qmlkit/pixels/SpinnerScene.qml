import QtQuick 2.15
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0

// The kit's spinner turning alone on a black stage, white: nothing else in
// the window asks for frames.
Item {
    id: root

    // Faded in: the arc at full strength.
    readonly property bool ready: _spinner.canvas !== null && _spinner.opacity === 1
    // Steps the arc has taken since the scene was made.
    property int steps: 0

    width: 96
    height: 96

    ThemeColorInfo {
        id: white

        fixed: "#FFFFFF"
    }
    ProgressCircle {
        id: _spinner

        x: 16
        y: 16
        size: 64
        dashThickness: 4
        themeColorInfo: white
    }
    Connections {
        target: _spinner.canvas
        ignoreUnknownSignals: true
        function onPhaseMsChanged() {
            root.steps++;
        }
    }
}
