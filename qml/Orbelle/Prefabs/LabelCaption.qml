import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.CText {
    width: parent ? parent.width : implicitWidth
    themeFontInfo: Theme.font.caption
    themeColorInfo: Theme.color.hintText
}
