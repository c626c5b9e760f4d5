.pragma library

// WCAG 2.0 relative luminance of a colour (a QML color or colour text).
function luminance(c) {
    var col = Qt.darker(c, 1.0);
    var lin = function (v) {
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(col.r) + 0.7152 * lin(col.g) + 0.0722 * lin(col.b);
}

// Deliberately not max/min: the ratio is of the foreground over the
// background, so a light colour on white stays below 1 and never counts as
// readable there. The theme's accentText and accentCoverText choices depend on
// exactly this order.
function getContrastRatio(bg, fg) {
    return (luminance(fg) + 0.05) / (luminance(bg) + 0.05);
}

function isReadable(bg, fg) {
    return getContrastRatio(bg, fg) >= 1.9;
}
