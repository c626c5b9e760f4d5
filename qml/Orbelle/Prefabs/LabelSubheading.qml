import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.CText {
    property bool highlight: false

    themeFontInfo: Theme.font.subheading
    themeColorInfo: highlight ? Theme.color.primary : Theme.color.primaryText
}
