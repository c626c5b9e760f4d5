import QtQml 2.15

// The kit's button styles (ThemeButtonInfo holds the defaults).
QtObject {
    id: root

    property QtObject theme

    readonly property ThemeButtonInfo flatDefault: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.inactiveIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatPrimaryFilled: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.accent
        textColorInfo: root.theme.color.accentCoverText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatPrimaryFilledInfo: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.info
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatPrimaryFilledSuccess: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.success
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatPrimaryFilledWarning: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.warning
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatPrimaryFilledDanger: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.danger
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
    }
    readonly property ThemeButtonInfo flatIconDefault: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
    }
    readonly property ThemeButtonInfo flatIconAccent: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.accentCoverText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconDefaultDense: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
    }
    readonly property ThemeButtonInfo flatIconVerticalDefault: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button2
        width: 65
        height: 65
        padding: 8
        verticalText: true
    }
    readonly property ThemeButtonInfo flatIconVerticalPrimary: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.accent
        textColorInfo: root.theme.color.accentText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button2
        width: 65
        height: 65
        padding: 8
        verticalText: true
    }
    readonly property ThemeButtonInfo flatIconVerticalInfo: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.info
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button2
        width: 65
        height: 65
        padding: 8
        verticalText: true
    }
    readonly property ThemeButtonInfo flatIconFilled: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.accent
        textColorInfo: root.theme.color.accentCoverText
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledInfo: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.info
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledSuccess: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.success
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledWarning: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.warning
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledDanger: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.danger
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 8
        minWidth: height
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledDense: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.accent
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledInfoDense: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.info
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledSuccessDense: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.success
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledWarningDense: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.warning
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconFilledDangerDense: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.danger
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        padding: 4
        iconSize: 20
        height: 26
        pressedShade: "A400"
    }
    readonly property ThemeButtonInfo flatIconSlimDefault: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.primaryText
        iconColorInfo: root.theme.color.activeIcon
        textFontInfo: root.theme.font.button
        iconSize: 16
        height: 25
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconSlimFilledInfo: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.info
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        iconSize: 16
        height: 25
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconSlimFilledDanger: ThemeButtonInfo {
        backgroundColorInfo: root.theme.color.danger
        textColorInfo: root.theme.color.white
        iconColorInfo: root.theme.color.white
        textFontInfo: root.theme.font.button
        iconSize: 16
        height: 25
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconInfo: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.info
        iconColorInfo: root.theme.color.info
        textFontInfo: root.theme.font.button
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconSuccess: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.success
        iconColorInfo: root.theme.color.success
        textFontInfo: root.theme.font.button
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconWarning: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.warning
        iconColorInfo: root.theme.color.warning
        textFontInfo: root.theme.font.button
        padding: 8
    }
    readonly property ThemeButtonInfo flatIconDanger: ThemeButtonInfo {
        elevation: -1
        backgroundColorInfo: root.theme.color.buttonFlatBg
        textColorInfo: root.theme.color.danger
        iconColorInfo: root.theme.color.danger
        textFontInfo: root.theme.font.button
        padding: 8
    }
    // Declared for styles that are not designed yet.
    property ThemeButtonInfo flatPrimary
    property ThemeButtonInfo flatSecondary
    property ThemeButtonInfo flatCirclePrimaryFilled
    property ThemeButtonInfo flatIconVerticalAccent
    property ThemeButtonInfo flatIconVerticalSuccess
    property ThemeButtonInfo flatIconVerticalWarning
    property ThemeButtonInfo flatIconVerticalDanger
}
