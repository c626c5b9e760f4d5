import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

FocusScope {
    id: root

    property alias text: _edit.text
    property alias textFocus: _edit.focus
    property string placeholder: ""
    property ThemeFontInfo themeFontInfo: Theme.font.body3
    property ThemeColorInfo themeColorInfo: Theme.color.primaryText
    readonly property bool containsText: _edit.length > 0
    readonly property alias textEditItem: _edit
    readonly property alias placeholderItem: _placeholder
    property real verticalMargins: units.dp(32)
    property B.Units units: B.Units {
        host: root
    }

    signal accepted(var event)

    height: _edit.contentHeight + verticalMargins
    onActiveFocusChanged: if (activeFocus)
                              _edit.forceActiveFocus()
    // Hidden (its app closed), the field would keep the keyboard and take
    // application shortcuts such as Ctrl+A for its own select-all.
    onVisibleChanged: if (!visible)
                          focus = false

    TextEdit {
        id: _edit

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        selectionColor: "#328EFE"
        selectedTextColor: "#FFFFFF"
        textFormat: TextEdit.PlainText
        color: root.themeColorInfo.hex
        opacity: root.themeColorInfo.opacity
        font.family: root.themeFontInfo.name
        font.pixelSize: root.units.sp(root.themeFontInfo.size)
        font.letterSpacing: root.themeFontInfo.tracking

        // Shift+Enter starts a new line; Enter with anything else sends.
        Keys.onPressed: {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    && (event.modifiers & ~Qt.KeypadModifier) !== Qt.ShiftModifier) {
                event.accepted = true;
                root.accepted(event);
            }
        }
    }
    B.CText {
        id: _placeholder

        anchors.fill: _edit
        visible: !root.containsText
        text: root.placeholder
        themeFontInfo: root.themeFontInfo
        themeColorInfo: root.themeColorInfo
        opacity: root.themeColorInfo.opacity * 0.5
    }
}
