import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.Rectangle {
    id: root

    property int value: 0
    property int maxValue: 99
    property real size: units.dp(20)
    property ThemeColorInfo colorInfo: Theme.color.danger
    property ThemeColorInfo textColorInfo: Theme.color.white
    property color bgColor: Theme.color.bg_sidebar.hex
    property real borderWidth: size * 0.07
    readonly property string text: value > maxValue ? maxValue + "+" : String(value)

    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    height: size
    width: Math.max(size, _label.implicitWidth + units.dp(8))
    radius: height / 2
    color: colorInfo.hex
    border.width: borderWidth
    border.color: bgColor
    opacity: enabled && value > 0 ? 1 : 0
    visible: opacity > 0

    Behavior on width {
        B.CNumberAnimation {}
    }
    Behavior on opacity {
        B.CNumberAnimation {}
    }

    B.CText {
        id: _label

        anchors.centerIn: parent
        text: root.text
        themeFontInfo: Theme.font.caption
        themeColorInfo: root.textColorInfo
    }
}
