import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Orbelle 1.0

// The meeting room as the service client sees it: connection state, the last
// service error, the participants and the chat, with a line to write into it.
Item {
    id: root

    required property QtObject clientService
    required property QtObject userModel
    required property QtObject chatModel
    required property QtObject roomModel

    // ClientService.State and ServiceError.Code by value.
    readonly property var stateTexts: ["Disconnected", "Connecting", "Connected"]
    readonly property var errorTexts: ["", "This version is outdated", "The access link was refused",
        "The room does not exist", "Service error", "Client error", "Unknown service error"]

    ColumnLayout {
        anchors.fill: parent
        spacing: Units.smallSpacing

        Text {
            Layout.fillWidth: true
            color: Theme.text
            font.bold: true
            text: (root.roomModel.room ? root.roomModel.room.name : root.clientService.roomId)
                  + "  ·  " + root.stateTexts[root.clientService.state]
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            visible: root.clientService.errorCode !== 0
            color: Theme.accent
            text: root.errorTexts[root.clientService.errorCode] || ""
            Accessible.name: text
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Units.largeSpacing

            ListView {
                id: participants
                Layout.preferredWidth: Units.gridUnit * 14
                Layout.fillHeight: true
                clip: true
                model: root.userModel
                delegate: Text {
                    readonly property QtObject user: model.user
                    // A participant may go away before its row does.
                    color: user && user.self ? Theme.accent : Theme.text
                    text: user ? user.name + (user.city ? " (" + user.city + ")" : "") + (user.vip ? "  ★" : "")
                                 + (user.talking ? "  · talking" : "") : ""
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.chatModel
                    delegate: Text {
                        readonly property QtObject chat: model.chat
                        width: ListView.view ? ListView.view.width : 0
                        wrapMode: Text.Wrap
                        color: Theme.text
                        text: chat ? "<b>" + chat.fromDisplayName + "</b>: " + chat.html : ""
                    }
                }
                TextField {
                    id: chatLine
                    Layout.fillWidth: true
                    enabled: root.clientService.connected
                    placeholderText: "Write to the room"
                    Accessible.name: placeholderText
                    onAccepted: {
                        if (root.clientService.sendChat(text))
                            text = ""
                    }
                }
            }
        }
    }
}
