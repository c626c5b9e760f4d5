import QtQml 2.15
import Orbelle.Theme 1.0

// One button style. Sizes are in dp; the button applies its own units.
QtObject {
    // -1 is flat: no background until hovered, focused or pressed.
    property int elevation: 0
    // 0 sizes the button by its content.
    property real width: 0
    property real height: 36
    property real minWidth: 88
    property real backgroundRadius: 1.5
    property ThemeColorInfo backgroundColorInfo: Theme.color.buttonFlatBg
    property ThemeColorInfo iconColorInfo: Theme.color.activeIcon
    property ThemeColorInfo textColorInfo: Theme.color.primaryText
    property ThemeFontInfo textFontInfo: Theme.font.button
    property bool verticalText: false
    property string normalShade: "A200"
    property string hoveredShade: "A400"
    property string pressedShade: "A700"
    property real padding: 16
    property real iconSize: 24
    property real touchTargetSize: 25
    property real opacityDisabledText: 0.5
}
