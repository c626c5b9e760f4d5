import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Components.ListView.Items.Prefabs 1.0
import Orbelle.Components.Sidebar.App.Prefabs 1.0
import Orbelle.Icons.Material.Communication 1.0 as Communication
import zediva 1.0
import App.Ostrel.Components.ListView 1.0

// The room's chat: newest at the bottom, a field to write into. A message
// stays in the field until the service confirms it, so nothing typed is lost
// to a failed send.
ListSidebarApp {
    id: root

    property QtObject clientService: App.clientService
    property QtObject chats: chatModel
    property bool sending: false
    readonly property alias input: _input
    readonly property alias proxyModel: _proxy
    property int clearDelay: 150

    function send(text) {
        if (text.trim() === "") {
            _input.text = "";
            return;
        }
        if (clientService.sendChat(text))
            sending = true;
    }
    // The newest row is row 0, at the bottom. The user's own message is
    // brought into view also when the list was scrolled up to older ones.
    function revealNewest() {
        listView.positionViewAtBeginning();
    }

    bottomToTop: true
    // Rows exist only for what is in view and the view's usual margin: a chat
    // grows for as long as the room lasts, and a row costs far more than its
    // message, so keeping every row rendered grows the client by the message.
    listView.asynchronousLoader: false
    scrollbar.visible: false
    // A row costs about a millisecond to make, and the list makes one for
    // each message that comes into view. A closed app is still laid out (out
    // of sight), so a flood would have it make and drop rows at the flood's
    // pace for no one: the list follows the chat only while the app is shown.
    // The proxy stays, so that new messages are still counted.
    model: root.active ? _proxy : null
    delegateComponent: MessageItem {}

    ChatProxyModel {
        id: _proxy

        sourceModel: root.chats
    }

    Connections {
        target: _proxy

        function onSizeChanged() {
            root.incrementNotificationCount();
            // The own message may come back before the service confirms it.
            if (root.sending)
                root.revealNewest();
        }
    }
    Connections {
        target: root.clientService

        function onSendChatStatus(success) {
            root.sending = false;
            if (success) {
                _clearTimer.restart();
                root.revealNewest();
            }
        }
        function onConnectedChanged() {
            if (root.clientService.connected) {
                _input.text = "";
                root.sending = false;
            }
        }
    }
    Timer {
        id: _clearTimer

        interval: root.clearDelay
        onTriggered: _input.text = ""
    }

    Communication.ChatBubbleOutline {
        objectName: "emptyChatIcon"
        parent: root.contentElement
        anchors.centerIn: parent
        sizeDP: 120
        opacity: 0.15
        visible: _proxy.size === 0
    }

    footer: B.Item {
        width: root.width
        height: _input.height + _inputDivider.height

        ListDivider {
            id: _inputDivider
        }
        MultilineTextInputItem {
            id: _input

            anchors.top: _inputDivider.bottom

            placeholder: dTr("chat", "tr_input_placeholder")
            onAccepted: function (event) {
                root.send(_input.text);
            }
        }
    }
}
