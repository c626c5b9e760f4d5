import QtQuick 2.15
import QtQuick.Window 2.15
import Orbelle 1.0

// The main window. Closing it never ends the program by itself: the close is
// refused and the application shuts down in order (streams, service
// connection, video threads), ending the event loop when all are done.
Window {
    id: root

    // The application object. Inside this module the name App means this
    // very type, which hides the context property of the same name, so
    // main.qml hands the object in.
    required property QtObject application

    // Inside RoomPane these names would mean its own properties.
    readonly property QtObject contextUserModel: userModel
    readonly property QtObject contextChatModel: chatModel
    readonly property QtObject contextRoomModel: roomModel

    readonly property string versionTitle: " v" + appInfo.version
                                           + (appInfo.environment === "production" ? "" : ":" + appInfo.environment)

    visible: true
    width: Units.windowWidth
    height: Units.windowHeight
    minimumWidth: Units.windowMinimumWidth
    minimumHeight: Units.windowMinimumHeight
    color: Theme.background
    title: "ostrel" + versionTitle

    onClosing: function (close) {
        close.accepted = false
        root.application.shutdown()
    }

    // No meeting-service traffic before the user has accepted the EULA.
    Binding {
        target: root.application.clientService
        property: "enabled"
        value: root.application.eulaAccepted
    }

    Column {
        id: title
        anchors.top: parent.top
        anchors.topMargin: Units.largeSpacing
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Units.smallSpacing

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "ostrel"
            color: Theme.text
            font.pixelSize: Units.titleFontSize
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.versionTitle.trim()
            color: Theme.textMuted
        }
    }

    // The voice connection follows the service connection, as the own
    // participant with its audio upstream.
    property QtObject selfUser: null
    Connections {
        target: root.contextUserModel
        function onUserAdded(user) {
            if (user.self)
                root.selfUser = user
        }
    }
    Binding {
        target: audioConnectionManager
        property: "user"
        value: root.selfUser
    }
    Binding {
        target: audioConnectionManager
        property: "audioMediaUpstream"
        value: root.selfUser ? root.selfUser.audioMediaUpstream : null
    }
    Binding {
        target: audioConnectionManager
        property: "wantConnect"
        value: root.application.clientService.connected
    }

    RoomPane {
        anchors.top: title.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Units.largeSpacing
        clientService: root.application.clientService
        userModel: root.contextUserModel
        chatModel: root.contextChatModel
        roomModel: root.contextRoomModel
    }
}
