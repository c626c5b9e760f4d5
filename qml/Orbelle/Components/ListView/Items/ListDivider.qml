import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.CRectangle {
    property bool inset: false

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.leftMargin: inset ? units.dp(72) : 0
    height: units.dp(1)
    themeColorInfo: Theme.color.divider
}
