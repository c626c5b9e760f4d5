import QtQuick 2.15 as QQ
import QtGraphicalEffects 1.15
import Orbelle.Theme 1.0

QQ.Item {
    id: root

    property Units units: Units {
        host: root
    }
    property int elevation: 0
    property real radius: 0
    property ThemeColorInfo colorElevation0: Theme.color.notset
    property ThemeColorInfo colorElevation1: Theme.color.notset
    property ThemeColorInfo colorElevation2: Theme.color.notset
    readonly property ThemeColorInfo themeColorInfo: elevation >= 2 ? colorElevation2
                                                                    : elevation === 1 ? colorElevation1 : colorElevation0
    // Index = elevation: how far the glow lifts the card off the background.
    readonly property var _glowOpacity: [0, 0.24, 0.23]
    readonly property var _glowOffset: [0, 1, 3]
    readonly property var _glowBlur: [0, 1, 3]
    readonly property int _level: Math.max(0, Math.min(2, elevation))
    property alias rect: _rect

    width: units.dp(100)
    height: units.dp(100)

    RectangularGlow {
        anchors.fill: _rect
        anchors.topMargin: root.units.dp(root._glowOffset[root._level])
        anchors.bottomMargin: -root.units.dp(root._glowOffset[root._level])
        visible: root._level > 0
        glowRadius: root.units.dp(root._glowBlur[root._level])
        spread: 0.05
        color: "black"
        opacity: root._glowOpacity[root._level]
        cornerRadius: root.radius + root.units.dp(12.5)
    }
    QQ.Rectangle {
        id: _rect

        anchors.fill: parent
        radius: root.radius
        color: root.themeColorInfo ? root.themeColorInfo.hex : "transparent"

        QQ.Behavior on color {
            QQ.ColorAnimation {
                duration: 375
            }
        }
    }
}
