import QtQuick 2.15
import QtMultimedia 5.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.JS 1.0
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
    // Where the picture lies once fitted into the display.
    readonly property rect pictureRect: pictureVisible ? fitRect(decoder.frameSize, width, height)
                                                       : Qt.rect(0, 0, 0, 0)
    // The name label is white on a box of black at 25 % in the bottom-left
    // corner. The fitted picture covers that corner only when its shape is the
    // display's; elsewhere the label lies on the bare background, where the
    // light theme's light grey leaves white at about 2:1. There the label
    // takes the theme's own text colour, which is dark in that theme.
    readonly property color labelBox: Qt.tint(Theme.color.bg_videoElement.hex, Qt.rgba(0, 0, 0, 0.25))
    readonly property bool labelOverPicture: pictureRect.x <= 0.5 && pictureRect.y <= _labelBox.y + 0.5
                                             && pictureRect.width >= _labelBox.width
                                             && pictureRect.y + pictureRect.height >= height - 0.5
    readonly property bool whiteLabelReadable: labelOverPicture
                                               || ColorUtil.getContrastRatio(labelBox, "#FFFFFF") >= 4.5
    readonly property ThemeColorInfo labelTextColorInfo: whiteLabelReadable ? Theme.color.white
                                                                            : Theme.color.primaryText

    signal requestDeactivate

    // The rectangle a picture of `frame` takes in an area of `areaWidth` x
    // `areaHeight` when fitted whole and centred.
    function fitRect(frame, areaWidth, areaHeight) {
        if (frame.width <= 0 || frame.height <= 0)
            return Qt.rect(0, 0, 0, 0);
        var scale = Math.min(areaWidth / frame.width, areaHeight / frame.height);
        var w = frame.width * scale;
        var h = frame.height * scale;
        return Qt.rect((areaWidth - w) / 2, (areaHeight - h) / 2, w, h);
    }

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
        id: _labelBox

        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: Math.min(_name.implicitWidth + root.width * 0.02, root.width)
        height: _name.implicitHeight + root.height * 0.015
        color: Qt.rgba(0, 0, 0, 0.25)

        B.CText {
            id: _name

            objectName: "nameLabel"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            themeColorInfo: root.labelTextColorInfo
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
