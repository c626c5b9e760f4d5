import QtQuick 2.15
import QtTest 1.2
import Orbelle.Theme 1.0
import Orbelle.JS 1.0

TestCase {
    name: "Theme"

    function cleanup() {
        Theme.darkTheme = true;
        Theme.paletteTheme = Qt.binding(function () {
            return Theme.palette.defaultPalette;
        });
    }

    Component {
        id: infoComponent

        ThemeColorInfo {}
    }

    // Colour text as a color value (Qt.darker by 1 only converts).
    function col(text) {
        return Qt.darker(text, 1);
    }

    function info(props) {
        return createTemporaryObject(infoComponent, null, props);
    }

    function test_getColor_data() {
        return [{
                "tag": "application palette",
                "c": "grey",
                "shade": "800",
                "hex": "#393939"
            }, {
                "tag": "lightBlue only in the fallback",
                "c": "lightBlue",
                "shade": "A400",
                "hex": "#00B0FF"
            }, {
                "tag": "lower-case lightblue is the application's",
                "c": "lightblue",
                "shade": "A400",
                "hex": "#009AE2"
            }, {
                "tag": "shade missing from the palette's family",
                "c": "blue",
                "shade": "200",
                "hex": "#90CAF9"
            }, {
                "tag": "unknown colour",
                "c": "mauve",
                "shade": "500",
                "hex": "black"
            }, {
                "tag": "unknown shade",
                "c": "grey",
                "shade": "A900",
                "hex": "black"
            }];
    }
    function test_getColor(d) {
        compare(String(Theme.getColor(d.c, d.shade)).toUpperCase(), d.hex.toUpperCase());
    }

    function test_paletteThemes_data() {
        return [{
                "tag": "default",
                "theme": "Graphite",
                "primary": "grey"
            }, {
                "tag": "Charcoal",
                "theme": "Charcoal",
                "primary": "charcoal"
            }, {
                "tag": "Reef",
                "theme": "Reef",
                "primary": "reef"
            }, {
                "tag": "Bay",
                "theme": "Bay",
                "primary": "bay"
            }, {
                "tag": "Navy",
                "theme": "Navy",
                "primary": "navy"
            }, {
                "tag": "Gloom",
                "theme": "Gloom",
                "primary": "gloom"
            }, {
                "tag": "unknown falls back to the first",
                "theme": "Unknown",
                "primary": "grey"
            }];
    }
    function test_paletteThemes(d) {
        Theme.paletteTheme = d.theme;
        compare(Theme.primaryColorName, d.primary);
        compare(Theme.accentColorName, "blue");
        compare(Theme.color.primary.hex, col(Theme.getColor(d.primary, "800")));
    }

    function test_invertMirrorsTheShade_data() {
        return [["50", "900"], ["100", "800"], ["200", "700"], ["300", "600"], ["400", "400"], ["500", "500"],
                ["600", "300"], ["900", "50"], ["A100", "A700"], ["A200", "A400"], ["A400", "A200"], ["A700", "A100"]].map(
                    function (r) {
                        return {
                            "tag": r[0],
                            "shade": r[0],
                            "mirrored": r[1]
                        };
                    });
    }
    function test_invertMirrorsTheShade(d) {
        var i = info({
                "name": "grey",
                "shade": d.shade,
                "invert": true
            });
        compare(i.effectiveShade, d.mirrored);
    }

    function test_multiplier() {
        var plain = info({
                "name": "grey",
                "shade": "500"
            });
        var darker = info({
                "name": "grey",
                "shade": "500",
                "multiplier": 2
            });
        var lighter = info({
                "name": "grey",
                "shade": "500",
                "multiplier": 0.5
            });
        compare(plain.hex, col("#BDBDBD"));
        compare(darker.hex, Qt.darker("#BDBDBD", 2));
        verify(lighter.hex.hsvValue > plain.hex.hsvValue);
        compare(plain.darker(2), darker.hex);
    }

    function test_rolesFollowTheDarkFlag_data() {
        return [{
                "tag": "primary",
                "role": "primary",
                "dark": "#393939",
                "light": "#F5F5F5",
                "darkOpacity": 1,
                "lightOpacity": 1
            }, {
                "tag": "primaryText",
                "role": "primaryText",
                "dark": "#FFFFFF",
                "light": "#000000",
                "darkOpacity": 1,
                "lightOpacity": 0.8
            }, {
                "tag": "bg_sidebar",
                "role": "bg_sidebar",
                "dark": "#424242",
                "light": "#FFFFFF",
                "darkOpacity": 1,
                "lightOpacity": 1
            }, {
                "tag": "bg_stage is primaryDark",
                "role": "bg_stage",
                "dark": "#212121",
                "light": "#DDDDDD",
                "darkOpacity": 1,
                "lightOpacity": 1
            }, {
                "tag": "controlThumbOff",
                "role": "controlThumbOff",
                "dark": "#E0E0E0",
                "light": "#FFFFFF",
                "darkOpacity": 1,
                "lightOpacity": 1
            }, {
                "tag": "info through the fallback",
                "role": "info",
                "dark": "#00B0FF",
                "light": "#00B0FF",
                "darkOpacity": 1,
                "lightOpacity": 1
            }, {
                "tag": "buttonFlatBg literal",
                "role": "buttonFlatBg",
                "dark": "#CCCCCC",
                "light": "#999999",
                "darkOpacity": 0.25,
                "lightOpacity": 0.4
            }];
    }
    function test_rolesFollowTheDarkFlag(d) {
        var role = Theme.color[d.role];
        compare(role.hex, col(d.dark));
        compare(role.opacity, d.darkOpacity);
        Theme.darkTheme = false;
        compare(role.hex, col(d.light));
        compare(role.opacity, d.lightOpacity);
    }

    function test_sidebarVariantsDarkenTheirBase() {
        compare(Theme.color.bg_sidebarElementActive.hex, Qt.darker("#424242", 0.7));
        compare(Theme.color.bg_sidebarElementSubmenu.hex, Qt.darker("#393939", 1.1));
        Theme.darkTheme = false;
        compare(Theme.color.bg_sidebarElementHover.hex, col("#FAFAFA"));
        compare(Theme.color.bg_sidebarAvatar.hex, Qt.darker("#F5F5F5", 1.12));
    }

    function test_contrastRatioKeepsItsOrder() {
        fuzzyCompare(ColorUtil.getContrastRatio("#000000", "#FFFFFF"), 21, 1e-9);
        // Foreground over background, not the larger over the smaller.
        fuzzyCompare(ColorUtil.getContrastRatio("#FFFFFF", "#000000"), 1 / 21, 1e-9);
        verify(!ColorUtil.isReadable("#FFFFFF", "#00A2E4"));
        verify(ColorUtil.isReadable("#00A2E4", "#FFFFFF"));
        // Hence: the accent never counts as readable on white, white on the accent does.
        verify(Theme.color.accentText === Theme.color.primaryText);
        verify(Theme.color.accentCoverText === Theme.color.white);
    }

    function test_fontRoles() {
        compare(Theme.font.body.size, 13);
        compare(Theme.font.subheading.size, 13);
        compare(Theme.font.headline.renderType, Text.QtRendering);
        compare(Theme.font.body.renderType, Text.NativeRendering);
        verify(Theme.font.subheading2.bold);
        verify(Theme.font.subheading2.name !== "");
        compare(Theme.font.body2, null);
    }

    function test_buttonStyles() {
        compare(Theme.button.flatDefault.elevation, -1);
        compare(Theme.button.flatIconDefault.minWidth, Theme.button.flatIconDefault.height);
        compare(Theme.button.flatIconVerticalInfo.width, 65);
        verify(Theme.button.flatIconVerticalInfo.verticalText);
        compare(Theme.button.flatIconFilledDangerDense.height, 26);
        compare(Theme.button.flatIconFilledDangerDense.pressedShade, "A400");
        compare(Theme.button.flatIconSlimFilledInfo.backgroundColorInfo, Theme.color.info);
        compare(Theme.button.flatCirclePrimaryFilled, null);
    }
}
