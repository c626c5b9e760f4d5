import QtQuick 2.15
import QtMultimedia 5.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import App.Ostrel.Components.Video 1.0
import App.Ostrel.JS 1.0

// A shared screen in the media area. Its data is the preview that opened it,
// which goes away with the share: then the display asks to be closed.
B.Item {
    id: root

    property QtObject itemData: null
    property bool antiMirror: false
    property bool debugMode: false
    readonly property QtObject user: itemData ? itemData.user : null
    readonly property QtObject decoder: user && user.screenDecoder ? user.screenDecoder : null
    readonly property QtObject stream: user && user.screenMarlixDownstream ? user.screenMarlixDownstream : null
    readonly property bool pictureVisible: decoder !== null && decoder.frameSize.width > 0
    readonly property bool ready: pictureVisible

    signal requestDeactivate

    onItemDataChanged: if (!itemData)
                           requestDeactivate()

    Rectangle {
        anchors.fill: parent
        visible: root.pictureVisible
        color: Theme.color.bg_videoElement.hex
    }

    VideoView {
        id: _output

        objectName: "screenView"
        anchors.fill: parent
        source: root.decoder
        fillMode: VideoOutput.PreserveAspectFit
        opacity: root.pictureVisible ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 750
            }
        }
    }

    // Sharing the screen that shows this very display would mirror it into
    // itself without end.
    Item {
        anchors.fill: parent
        visible: root.antiMirror && root.user !== null && root.user.self

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.78
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.verticalCenter
            anchors.topMargin: root.units.dp(20)
            spacing: root.units.dp(16)

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: root.units.dp(22)
                height: width
                radius: width / 2
                color: Theme.color.danger.hex
            }
            B.CText {
                themeFontInfo: Theme.font.headline
                themeColorInfo: Theme.color.white
                text: app.dTr("screenshare", "tr_screenshare_live")
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: Math.min(_name.implicitWidth + root.width * 0.02, root.width)
        height: _name.implicitHeight + root.height * 0.015
        color: Qt.rgba(0, 0, 0, 0.25)

        B.CText {
            id: _name

            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            themeColorInfo: Theme.color.white
            text: root.user ? ShownText.name(root.user.name) : ""
            elide: Text.ElideRight
            maximumLineCount: 1
            clip: true
        }
    }

    Loader {
        anchors.fill: parent
        active: root.debugMode
        sourceComponent: VideoDevInfo {
            stream: root.stream
            decoder: root.decoder
            user: root.user
        }
    }
}
