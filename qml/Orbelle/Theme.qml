pragma Singleton
import QtQuick 2.15

// The kit's colours: application QML takes every colour from here.
QtObject {
    readonly property color background: "#1f2430"
    readonly property color surface: "#2a3040"
    readonly property color text: "#e8ecf4"
    readonly property color textMuted: "#9aa4b8"
    readonly property color accent: "#3d8bfd"
}
