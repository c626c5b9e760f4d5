import QtQuick 2.15
import Orbelle.Components.Messenger.MessageTypes 1.0 as Types
import App.Ostrel.JS 1.0

// A plain chat message. Its text is the chat model's HTML, in which the
// sender's characters are already escaped; only the links it adds are markup.
Types.Default {
    id: root

    property QtObject chat: null
    property QtObject selfUser: App.clientService.self

    message: QtObject {
        readonly property bool first: !!root.chat && root.chat.first
        readonly property bool last: !!root.chat && root.chat.last
        readonly property int contentType: root.chat ? root.chat.contentType : 0
        readonly property string name: root.chat ? ShownText.name(root.chat.fromDisplayName) : ""
        readonly property string initials: root.chat ? root.chat.initials : ""
        readonly property bool self: !!root.chat && !!root.selfUser && root.chat.fromUserId === root.selfUser.id
        readonly property string data: root.chat ? root.chat.html : ""
        readonly property var dateTime: root.chat ? root.chat.timestamp : null
    }
}
