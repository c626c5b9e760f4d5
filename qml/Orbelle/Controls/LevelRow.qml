import QtQuick 2.15
import Orbelle.Theme 1.0

// The level segments of a threshold slider.
Row {
    id: root

    property Item slider
    readonly property real segmentHeight: slider.units.dp(Theme.darkTheme ? 2 : 4)
    readonly property int count: Math.floor(width / (segmentHeight + spacing))

    spacing: slider.units.dp(Theme.darkTheme ? 3 : 2)

    Repeater {
        model: root.count

        Rectangle {
            readonly property real p: index / root.count
            readonly property bool shown: root.slider.inputValue / root.slider.maximumValue > p

            width: root.slider.units.dp(2)
            height: root.segmentHeight
            color: root.slider.segmentColor(p).hex
            opacity: shown ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.OutExpo
                }
            }
        }
    }
}
