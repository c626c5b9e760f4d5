import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Action 1.0 as Action

// One icon, exactly 24 px, on a background the test picks; the test sets its
// tint (`fixed` colour and opacity, or none) and later its colour.
Rectangle {
    id: root

    property alias icon: _icon
    property bool tinted: true
    property alias tint: _tint.fixed
    property alias tintOpacity: _tint.opacity
    readonly property bool ready: _icon.image.status === Image.Ready

    width: 24
    height: 24
    color: "black"

    ThemeColorInfo {
        id: _tint

        fixed: "#FF0000"
    }
    Action.Done {
        id: _icon

        size: 24
        dpr: 1
        themeColorInfo: root.tinted ? _tint : null
    }
}
