import QtQml 2.15
import Orbelle.Theme 1.0

QtObject {
    id: root

    // Roles made inside the theme pass it here; a role made elsewhere uses the singleton.
    property QtObject theme: Theme
    property string name: ""
    property string shade: "500"
    // A literal colour instead of a palette lookup (the fixed roles).
    property string fixed: ""
    // Qt.darker semantics: above 1 darkens, below 1 lightens.
    property real multiplier: 1
    property real opacity: 1
    property bool invert: false
    readonly property string effectiveShade: invert ? _mirrored[shade] || shade : shade
    readonly property color hex: Qt.darker(fixed !== "" ? fixed : theme ? theme.getColor(name, effectiveShade) : "black",
                                           multiplier)

    readonly property var _mirrored: ({
            "50": "900",
            "100": "800",
            "200": "700",
            "300": "600",
            "600": "300",
            "700": "200",
            "800": "100",
            "900": "50",
            "A100": "A700",
            "A200": "A400",
            "A400": "A200",
            "A700": "A100"
        })

    function darker(f) {
        return Qt.darker(hex, f);
    }
}
