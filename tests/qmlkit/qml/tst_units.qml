import QtQuick 2.15
import QtTest 1.2
import Orbelle.Base 1.0

TestCase {
    id: tc

    name: "Units"

    Units {
        id: units
    }

    function cleanup() {
        OrbelleGlobals.dpMultiplier = OrbelleGlobals.osWindows ? 1.25 : 1.4;
        OrbelleGlobals.spMultiplier = 1;
    }

    function test_dp_data() {
        return [{
                "tag": "96 dpi, Windows multiplier",
                "dpi": 96,
                "multiplier": 1.25,
                "v": 16,
                "dp": 16
            }, {
                "tag": "120 dpi, Windows multiplier",
                "dpi": 120,
                "multiplier": 1.25,
                "v": 16,
                "dp": 20
            }, {
                "tag": "96 dpi, elsewhere (17.92 rounds up)",
                "dpi": 96,
                "multiplier": 1.4,
                "v": 16,
                "dp": 18
            }, {
                "tag": "half a unit rounds",
                "dpi": 120,
                "multiplier": 1,
                "v": 0.5,
                "dp": 1
            }];
    }
    function test_dp(d) {
        units.pixelDensity = d.dpi / 25.4;
        OrbelleGlobals.dpMultiplier = d.multiplier;
        compare(units.dp(d.v), d.dp);
        fuzzyCompare(units.dpf(d.v), d.v * d.dpi / 120 * d.multiplier, 1e-9);
        compare(units.pxToDp(units.dp(100)), 100);
    }

    function test_spFollowsItsMultiplier() {
        units.pixelDensity = 120 / 25.4;
        OrbelleGlobals.dpMultiplier = 1.25;
        OrbelleGlobals.spMultiplier = 1.3;
        // dp(13) = 16.25 -> 16, then 16 x 1.3 = 20.8 -> 21: sp rounds dp, not v.
        compare(units.sp(13), 21);
    }

    Component {
        id: textComponent

        Text {}
    }

    function test_everyKitItemMeasuresItsOwnWindow() {
        var t = createTemporaryObject(textComponent, tc);
        // The default follows the logical density of the screen of the window
        // the item is on: this file runs with QT_FONT_DPI=144, a desktop
        // scaled to one and a half, whatever size the monitor reports.
        fuzzyCompare(t.units.pixelDensity, 144 / 25.4, 1e-9);
        compare(t.units.dp(16), Math.round(16 * 144 / 120 * OrbelleGlobals.dpMultiplier));
        verify(t.units !== units);
    }

    function test_globals() {
        compare(OrbelleGlobals.osLinux, Qt.platform.os === "linux");
        compare(OrbelleGlobals.dpMultiplier, 1.4);
        compare(OrbelleGlobals.locale.name, Qt.locale("en").name);
    }
}
