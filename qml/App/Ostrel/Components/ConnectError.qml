import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0

// A framed notice with an icon, a title, an explanation and one action.
B.Item {
    id: root

    property Component icon
    property string titleText: ""
    property string subheadingText: ""
    property string buttonText: ""

    signal primaryClicked

    width: units.dp(600)
    height: _column.height + units.dp(88)

    B.CRectangle {
        anchors.fill: parent
        themeColorInfo: Theme.color.transparent
        radius: root.units.dp(2.5)
        border.width: root.units.dp(1)
        border.color: Theme.color.primaryText.hex
        opacity: 0.18
    }
    B.CColumn {
        id: _column

        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.units.dp(4)
        width: parent.width - root.units.dp(64)
        spacing: root.units.dp(32)

        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.icon
        }
        B.CText {
            objectName: "connectErrorTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.titleText
            // Catalog texts carry their own markup (the registered sign).
            textFormat: Text.RichText
            themeFontInfo: Theme.font.title
        }
        B.CText {
            width: parent.width
            text: root.subheadingText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            themeFontInfo: Theme.font.subheading
        }
        CButton {
            objectName: "connectErrorButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.buttonText
            themeButtonInfo: Theme.button.flatPrimaryFilledSuccess
            Accessible.name: text
            onClicked: root.primaryClicked()
        }
    }
}
