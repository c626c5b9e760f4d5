import QtQuick 2.15 as QQ
import Orbelle.Theme 1.0

QQ.Rectangle {
    id: root

    property Units units: Units {
        host: root
    }
    property ThemeColorInfo themeColorInfo: Theme.color.notset
    property alias colorBehavior: _colorBehavior
    property alias colorAnimation: _colorAnimation

    color: themeColorInfo ? themeColorInfo.hex : "transparent"
    opacity: themeColorInfo ? themeColorInfo.opacity : 1

    QQ.Behavior on color {
        id: _colorBehavior

        CColorAnimation {
            id: _colorAnimation
        }
    }
}
