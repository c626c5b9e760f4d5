import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

ListItemGeometry {
    id: root

    property ThemeColorInfo backgroundThemeColorInfo: null
    property ThemeColorInfo hoverThemeColorInfo: null
    property bool hoverAnimationEnabled: false

    background: [
        B.CRectangle {
            anchors.fill: parent
            visible: !!root.backgroundThemeColorInfo
            themeColorInfo: root.backgroundThemeColorInfo
        },
        Loader {
            anchors.fill: parent
            active: !!root.hoverThemeColorInfo && root.visible
            sourceComponent: Rectangle {
                color: root.hoverThemeColorInfo.hex
                opacity: root.hovered ? root.hoverThemeColorInfo.opacity : 0

                Behavior on opacity {
                    enabled: root.hoverAnimationEnabled
                    B.CNumberAnimation {
                        complex: false
                    }
                }
            }
        }
    ]
}
