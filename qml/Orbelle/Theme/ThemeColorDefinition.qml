import QtQml 2.15
import Orbelle.JS 1.0

// Every colour role of the theme, resolved once and re-evaluated only when
// the palette theme or the dark flag changes. Values are dark / light.
QtObject {
    id: root

    property QtObject theme
    readonly property bool _dark: theme ? theme.darkTheme : true
    readonly property string _primaryName: theme ? theme.primaryColorName : ""
    readonly property string _accentName: theme ? theme.accentColorName : ""

    readonly property ThemeColorInfo transparent: ThemeColorInfo {
        theme: root.theme
        fixed: "transparent"
    }
    readonly property ThemeColorInfo notset: ThemeColorInfo {
        theme: root.theme
        fixed: "#FF00FF"
    }
    readonly property ThemeColorInfo white: ThemeColorInfo {
        theme: root.theme
        fixed: "#FFFFFF"
    }
    readonly property ThemeColorInfo black: ThemeColorInfo {
        theme: root.theme
        fixed: "#000000"
    }
    readonly property ThemeColorInfo primary: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "800" : "100"
    }
    readonly property ThemeColorInfo primaryLight: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "700" : "50"
    }
    readonly property ThemeColorInfo primaryDark: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "900" : "400"
    }
    readonly property ThemeColorInfo accent: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: "A200"
    }
    readonly property ThemeColorInfo accentDark: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: "A400"
    }
    readonly property ThemeColorInfo accentLight: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: "A100"
    }
    readonly property ThemeColorInfo primaryText: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 1 : 0.8
    }
    readonly property ThemeColorInfo primaryTextInactive: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.8 : 0.6
    }
    readonly property ThemeColorInfo secondaryText: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.7 : 0.54
    }
    readonly property ThemeColorInfo hintText: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.5 : 0.38
    }
    readonly property ThemeColorInfo divider: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: 0.12
    }
    readonly property ThemeColorInfo activeIcon: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 1 : 0.7
    }
    readonly property ThemeColorInfo inactiveIcon: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.7 : 0.5
    }
    readonly property ThemeColorInfo info: ThemeColorInfo {
        theme: root.theme
        name: "lightBlue"
        shade: "A400"
    }
    readonly property ThemeColorInfo success: ThemeColorInfo {
        theme: root.theme
        name: "green"
        shade: "A400"
    }
    readonly property ThemeColorInfo warning: ThemeColorInfo {
        theme: root.theme
        name: "amber"
        shade: "A400"
    }
    readonly property ThemeColorInfo danger: ThemeColorInfo {
        theme: root.theme
        name: "red"
        shade: "A400"
    }
    readonly property ThemeColorInfo dangerDark: ThemeColorInfo {
        theme: root.theme
        name: "red"
        shade: "900"
    }
    readonly property ThemeColorInfo controlThumbOn: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: root._dark ? "200" : "500"
    }
    readonly property ThemeColorInfo controlTrackOn: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: root._dark ? "200" : "500"
        opacity: 0.45
    }
    readonly property ThemeColorInfo controlSliderTrackOn: ThemeColorInfo {
        theme: root.theme
        name: root._accentName
        shade: root._dark ? "200" : "500"
    }
    readonly property ThemeColorInfo controlThumbGreyOn: ThemeColorInfo {
        theme: root.theme
        name: "grey"
        shade: root._dark ? "400" : "500"
    }
    readonly property ThemeColorInfo controlThumbOff: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "grey" : "white"
        shade: root._dark ? "300" : "500"
    }
    readonly property ThemeColorInfo controlTrackOff: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.15 : 0.1
    }
    readonly property ThemeColorInfo controlThumbDisabled: ThemeColorInfo {
        theme: root.theme
        name: "grey"
        shade: root._dark ? "800" : "400"
    }
    readonly property ThemeColorInfo controlTrackDisabled: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? "white" : "black"
        shade: "500"
        opacity: root._dark ? 0.1 : 0.12
    }
    readonly property ThemeColorInfo thresholdDefault: ThemeColorInfo {
        theme: root.theme
        name: "green"
        shade: root._dark ? "200" : "A400"
    }
    readonly property ThemeColorInfo threshold1: ThemeColorInfo {
        theme: root.theme
        name: "red"
        shade: root._dark ? "200" : "A400"
    }
    readonly property ThemeColorInfo threshold2: ThemeColorInfo {
        theme: root.theme
        name: "amber"
        shade: root._dark ? "200" : "A400"
    }
    readonly property ThemeColorInfo htmlAnchorTag: ThemeColorInfo {
        theme: root.theme
        fixed: root._dark ? "#6698b5" : "#3572b0"
    }
    readonly property ThemeColorInfo bg_sidebar: ThemeColorInfo {
        theme: root.theme
        name: root._dark ? root._primaryName : "white"
        shade: root._dark ? "700" : "500"
    }
    readonly property ThemeColorInfo bg_sidebarElementSubmenu: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "800" : "100"
        multiplier: 1.1
    }
    readonly property ThemeColorInfo bg_sidebarElementHover: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "700" : "50"
        multiplier: root._dark ? 0.93 : 1
    }
    readonly property ThemeColorInfo bg_sidebarElementActive: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "700" : "50"
        multiplier: root._dark ? 0.7 : 1.8
    }
    readonly property ThemeColorInfo bg_sidebarAvatar: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "700" : "100"
        multiplier: root._dark ? 0.75 : 1.12
    }
    readonly property ThemeColorInfo bg_snackbar: ThemeColorInfo {
        theme: root.theme
        name: root._primaryName
        shade: root._dark ? "700" : "800"
    }
    readonly property ThemeColorInfo bg_messageSelf: ThemeColorInfo {
        theme: root.theme
        name: "blue"
        shade: root._dark ? "200" : "700"
        opacity: 0.04
    }
    readonly property ThemeColorInfo buttonFlatBg: ThemeColorInfo {
        theme: root.theme
        fixed: root._dark ? "#CCC" : "#999"
        opacity: root._dark ? 0.25 : 0.4
    }
    readonly property ThemeColorInfo bg_stage: primaryDark
    readonly property ThemeColorInfo bg_titlebar: primary
    readonly property ThemeColorInfo bg_sidebarMenu: primary
    readonly property ThemeColorInfo bg_videoElement: primary
    // With the contrast ratio's fixed order nothing is readable on white, so this
    // is primaryText in practice; kept as a rule should the palette change.
    readonly property ThemeColorInfo accentText: ColorUtil.isReadable("#FFFFFF", accent.hex) ? accent : primaryText
    readonly property ThemeColorInfo accentCoverText: ColorUtil.isReadable(accent.hex, "#FFFFFF") ? white : black
}
