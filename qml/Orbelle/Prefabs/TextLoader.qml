import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// A text that costs nothing while hidden or empty.
Loader {
    id: root

    property string text: ""
    property ThemeFontInfo themeFontInfo: Theme.font.body
    property ThemeColorInfo themeColorInfo: Theme.color.primaryText
    property int verticalAlignment: Text.AlignVCenter
    property int horizontalAlignment: Text.AlignLeft

    active: visible && opacity > 0 && text !== ""
    height: active && item ? item.implicitHeight : 0
    sourceComponent: B.CText {
        width: root.width
        themeFontInfo: root.themeFontInfo
        themeColorInfo: root.themeColorInfo
        verticalAlignment: root.verticalAlignment
        horizontalAlignment: root.horizontalAlignment
    }
    // Bound after loading, so an inactive loader keeps no binding alive.
    onLoaded: item.text = Qt.binding(function () {
        return root.text;
    })
}
