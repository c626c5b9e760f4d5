import QtQuick 2.15 as QQ
import Orbelle.Theme 1.0

// Always plain text: kit texts show names and strings from other people, and
// a participant called "<img src=...>" must read as exactly that.
QQ.Text {
    id: root

    property Units units: Units {
        host: root
    }
    property ThemeFontInfo themeFontInfo: Theme.font.body
    property ThemeColorInfo themeColorInfo: Theme.color.primaryText

    textFormat: QQ.Text.PlainText
    color: themeColorInfo ? themeColorInfo.hex : "black"
    opacity: (themeColorInfo ? themeColorInfo.opacity : 1) * 0.95
    font.family: themeFontInfo.name
    font.pixelSize: units.sp(themeFontInfo.size)
    font.letterSpacing: themeFontInfo.tracking
    font.capitalization: themeFontInfo.capitalization
    font.bold: themeFontInfo.bold
    font.italic: themeFontInfo.italic
    renderType: themeFontInfo.renderType
    antialiasing: themeFontInfo.antialiasing
    elide: themeFontInfo.elide
}
