import QtQuick 2.15 as QQ
import Orbelle.Base 1.0

// Density-independent sizes for one item. Each item measures the screen of
// its own window, so sizes follow a window onto a screen of another density.
QQ.Item {
    id: root

    // The item whose window's screen counts; the visual parent by default.
    property QQ.Item host: parent
    readonly property real baseDPI: 120
    readonly property real fac: 25.4
    // The logical density, which follows the desktop's scaling setting.
    property real pixelDensity: host ? host.ScreenDensity.pixelDensity : ScreenDensity.pixelDensity
    readonly property real dpFac: pixelDensity * fac / baseDPI * OrbelleGlobals.dpMultiplier
    readonly property real pxToDpFac: dpFac

    function dp(v) {
        return Math.round(v * dpFac);
    }
    function dpf(v) {
        return v * dpFac;
    }
    function sp(v) {
        return Math.round(dp(v) * OrbelleGlobals.spMultiplier);
    }
    function pxToDp(v) {
        return Math.round(v / pxToDpFac);
    }
}
