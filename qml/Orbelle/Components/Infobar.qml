import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Icons.Material.Navigation 1.0 as Navigation

// A bar that slides in at the top of its parent. Its text may be rich, so it
// is for the program's own (catalog) texts; names or messages from others go
// through an escaped or plain text first.
B.CRectangle {
    id: root

    property bool show: false
    property bool interactive: true
    property Component icon
    property alias color: root.themeColorInfo
    property alias text: _text.text
    property ThemeFontInfo textThemeFontInfo: Theme.font.subheading
    property ThemeColorInfo textThemeColorInfo: Theme.color.white
    readonly property alias textItem: _text

    signal clicked
    signal close

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined
    anchors.topMargin: show ? 0 : -height
    height: units.dp(40)
    visible: show || anchors.topMargin > -height
    themeColorInfo: Theme.color.info

    Behavior on anchors.topMargin {
        NumberAnimation {
            duration: 340
            easing.type: Easing.OutExpo
        }
    }

    Loader {
        id: _icon

        anchors.left: parent.left
        anchors.leftMargin: root.units.dp(16)
        anchors.verticalCenter: parent.verticalCenter
        active: !!root.icon
        sourceComponent: root.icon
    }
    B.CText {
        id: _text

        anchors.left: _icon.active ? _icon.right : parent.left
        anchors.leftMargin: root.units.dp(16)
        anchors.right: _close.visible ? _close.left : parent.right
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.AutoText
        themeFontInfo: root.textThemeFontInfo
        themeColorInfo: root.textThemeColorInfo

        MouseArea {
            anchors.fill: parent
            enabled: root.interactive
            cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.clicked()
        }
    }
    CButton {
        id: _close

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: root.interactive
        themeButtonInfo: Theme.button.flatIconFilledInfo
        iconComponent: Component {
            Navigation.Close {}
        }
        onClicked: root.close()
    }
}
