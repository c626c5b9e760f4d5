import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.Item {
    id: root

    property Component icon
    property alias text: _field.text
    property alias placeholderText: _field.placeholderText
    property ThemeColorInfo backgroundThemeColorInfo: Theme.color.bg_sidebar
    property ThemeFontInfo textThemeFontInfo: Theme.font.subheading
    property ThemeColorInfo textThemeColorInfo: Theme.color.primaryText
    property color textPlaceholderColor: Theme.getColor("grey", "500")
    readonly property bool textHasFocus: _field.activeFocus
    readonly property alias textField: _field

    signal inputConfirmed

    height: units.dp(50)
    // Hidden (its app closed), the field would keep the keyboard and take
    // application shortcuts such as Ctrl+A for its own select-all.
    onVisibleChanged: if (!visible)
                          _field.focus = false
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined

    B.CRectangle {
        anchors.fill: parent
        themeColorInfo: root.backgroundThemeColorInfo
    }
    Loader {
        id: _icon

        anchors.left: parent.left
        anchors.leftMargin: root.units.dp(5)
        anchors.verticalCenter: parent.verticalCenter
        active: !!root.icon
        sourceComponent: root.icon
    }
    C1.TextField {
        id: _field

        anchors.fill: parent
        anchors.margins: root.units.dp(8)
        anchors.leftMargin: _icon.active ? _icon.width + root.units.dp(13) : root.units.dp(8)
        font.family: root.textThemeFontInfo.name
        font.pixelSize: root.units.sp(root.textThemeFontInfo.size)
        onAccepted: root.inputConfirmed()
        style: S.TextFieldStyle {
            background: Item {}
            textColor: root.textThemeColorInfo.hex
            placeholderTextColor: root.textPlaceholderColor
        }
    }
}
