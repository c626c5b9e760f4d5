import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

ListItemGeometry {
    id: root

    property alias text: _text.text
    property bool inset: false

    primaryActionEnabled: inset
    content: B.CText {
        id: _text

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        themeFontInfo: Theme.font.body
        themeColorInfo: Theme.color.hintText
    }
}
