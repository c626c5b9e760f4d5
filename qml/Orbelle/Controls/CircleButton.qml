import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.Item {
    id: root

    property alias iconComponent: _button.iconComponent
    property alias themeButtonInfo: _button.themeButtonInfo
    property alias text: _label.text
    property alias checkable: _button.checkable
    property alias checked: _button.checked

    signal clicked

    width: units.dp(60)
    height: units.dp(55)

    CButton {
        id: _button

        anchors.horizontalCenter: parent.horizontalCenter
        // The theme leaves this style undesigned (null); the default style stands in then.
        themeButtonInfo: Theme.button.flatCirclePrimaryFilled || Theme.button.flatPrimaryFilled
        onClicked: root.clicked()
    }
    B.CText {
        id: _label

        anchors.top: _button.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Button"
        themeFontInfo: Theme.font.caption
    }
}
