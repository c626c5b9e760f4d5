import QtQuick 2.15
import Orbelle.Controls 1.0
import Orbelle.Components.ListView.Items 1.0

ListItem {
    id: root

    property alias text: _input.text
    property alias placeholder: _input.placeholder
    property real minHeight: units.dp(50)
    readonly property alias input: _input

    signal accepted(var event)

    height: Math.max(_input.height, minHeight)
    onClicked: _input.forceActiveFocus()
    content: CMultilineTextInput {
        id: _input

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        onAccepted: root.accepted(event)
    }
}
