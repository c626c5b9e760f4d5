pragma Singleton
import QtQuick 2.15

// The kit's sizes and spacing, derived from the font so they follow the
// screen's scale.
QtObject {
    readonly property real gridUnit: fontMetrics.height
    readonly property real smallSpacing: Math.round(gridUnit / 4)
    readonly property real largeSpacing: Math.round(gridUnit / 2)
    readonly property real titleFontSize: Math.round(fontMetrics.font.pixelSize * 2.5)
    readonly property real windowWidth: gridUnit * 60
    readonly property real windowHeight: gridUnit * 38
    readonly property real windowMinimumWidth: gridUnit * 30
    readonly property real windowMinimumHeight: gridUnit * 20

    property FontMetrics fontMetrics: FontMetrics {}
}
