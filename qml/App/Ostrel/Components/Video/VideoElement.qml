import QtQuick 2.15
import QtMultimedia 5.15
import zediva 1.0
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Material.Alert 1.0 as Alert
import Orbelle.JS 1.0
import App.Ostrel.JS 1.0

// One participant's tile: camera picture over the avatar, the state of a
// participant who is not connected, the name label and the talk border.
B.Item {
    id: root

    required property QtObject user
    property bool flip: false
    property bool debugMode: false
    // Empty: initials only. A base address gets the MD5 of the user id appended.
    property string avatarProvider: ""

    readonly property QtObject videoStream: user && user.videoMarlixDownstream ? user.videoMarlixDownstream : null
    readonly property QtObject videoDecoder: user && user.videoDecoder ? user.videoDecoder : null
    property real defaultFontSize: 0
    readonly property int userState: user ? user.state : UserState.Unknown
    readonly property bool userConnected: userState === UserState.Connected
    readonly property bool videoStreamVisible: userConnected && videoDecoder !== null
                                               && videoDecoder.frameSize.width > 0
    // The picture is on the screen: the view has one to draw, and has faded in.
    readonly property bool videoStreamRendered: videoStreamVisible && _video.status === Loader.Ready
                                                && _video.opacity === 1 && _video.item.drawsPicture
    readonly property real _widthDp: width / units.dpFac
    // The name label is white on a box of black at 25 %. Over a picture that
    // reads well; over the bare tile it depends on the tile's colour, and on
    // the light theme's light tiles white falls to about 2:1. There the label
    // takes the theme's own text colour, which is dark in that theme.
    readonly property color labelBox: Qt.tint(Theme.color.bg_videoElement.hex, Qt.rgba(0, 0, 0, 0.25))
    readonly property bool whiteLabelReadable: videoStreamRendered
                                               || ColorUtil.getContrastRatio(labelBox, "#FFFFFF") >= 4.5
    readonly property ThemeColorInfo labelTextColorInfo: whiteLabelReadable ? Theme.color.white
                                                                            : Theme.color.primaryText

    // Font size of the name label and the state text by the tile's width in
    // dp; 0 hides the label, which would not fit a name.
    function fontSizeFor(widthDp) {
        if (widthDp <= 85)
            return 0;
        if (widthDp <= 110)
            return 9;
        if (widthDp <= 140)
            return 12;
        if (widthDp <= 400)
            return 14;
        return 15;
    }

    // Icon kind and catalog id of a state other than Connected.
    function stateDescription(state) {
        switch (state) {
        case UserState.TimedOut:
        case UserState.UserError:
        case UserState.SystemError:
            return {
                "icon": "warning",
                "text": "tr_timed_out"
            };
        case UserState.LeftRoom:
            return {
                "icon": "exit",
                "text": "tr_left_room"
            };
        case UserState.Updating:
            return {
                "icon": "cached",
                "text": "tr_updating"
            };
        default:
            return {
                "icon": "exit",
                "text": "tr_quit"
            };
        }
    }

    Component.onCompleted: defaultFontSize = fontSizeFor(_widthDp)
    on_WidthDpChanged: defaultFontSize = fontSizeFor(_widthDp)

    // Made once and then only hidden under a picture: made anew each time a
    // picture lapsed, the asynchronous creation took seconds on a busy machine,
    // and the tile stood bare meanwhile, neither picture nor initials.
    Loader {
        id: _background

        anchors.fill: parent
        asynchronous: true
        active: root.userConnected
        visible: !root.videoStreamRendered
        sourceComponent: Avatar {
            objectName: "avatar"
            anchors.centerIn: parent
            size: Math.max(root.width * 0.4, root.units.dp(24))
            backgroundEnabled: false
            initials: root.user ? root.user.initials : ""
            imageSource: root.avatarProvider !== "" && root.user ? root.avatarProvider + Qt.md5(root.user.id) : ""
        }
    }

    Loader {
        id: _state

        anchors.fill: parent
        asynchronous: true
        active: !root.userConnected
        sourceComponent: Item {
            readonly property var description: root.stateDescription(root.userState)
            readonly property bool showIcon: root._widthDp > 320
            readonly property real iconSize: root.width * 0.1

            Loader {
                id: _stateIcon

                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.verticalCenter
                anchors.bottomMargin: root.units.dp(16)
                active: parent.showIcon
                sourceComponent: parent.description.icon === "warning" ? _warningIcon
                                                                      : parent.description.icon === "cached"
                                                                        ? _cachedIcon : _exitIcon
            }
            B.CText {
                objectName: "stateText"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: _stateIcon.active ? _stateIcon.bottom : parent.verticalCenter
                anchors.topMargin: _stateIcon.active ? root.units.dp(16) : -height / 2
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.1
                font.pixelSize: root.units.sp(Math.max(root.defaultFontSize, 1))
                text: app.dTr("user", parent.description.text)
            }
        }
    }
    Component {
        id: _warningIcon

        Alert.Warning {
            size: parent ? parent.parent.iconSize : 0
            themeColorInfo: Theme.color.inactiveIcon
        }
    }
    Component {
        id: _exitIcon

        Action.ExitToApp {
            size: parent ? parent.parent.iconSize : 0
            themeColorInfo: Theme.color.inactiveIcon
        }
    }
    Component {
        id: _cachedIcon

        Action.Cached {
            size: parent ? parent.parent.iconSize : 0
            themeColorInfo: Theme.color.inactiveIcon
        }
    }

    Loader {
        id: _video

        anchors.fill: parent
        asynchronous: true
        active: opacity > 0
        opacity: root.videoStreamVisible ? 1 : 0
        sourceComponent: VideoView {
            objectName: "videoView"
            source: root.videoDecoder
            fillMode: VideoOutput.PreserveAspectCrop
            transform: Rotation {
                origin.x: root.width / 2
                axis.x: 0
                axis.y: 1
                axis.z: 0
                angle: root.flip ? 180 : 0
            }
        }

        Behavior on opacity {
            NumberAnimation {
                duration: 650
            }
        }
    }

    Loader {
        id: _label

        anchors.left: parent.left
        anchors.bottom: parent.bottom
        asynchronous: true
        active: root.defaultFontSize !== 0
        sourceComponent: Item {
            readonly property real padding: root.width * 0.025

            width: Math.min(_labelRow.width + 2 * padding, root.width)
            height: _labelRow.height + 2 * padding

            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.25
            }
            Rectangle {
                anchors.fill: parent
                color: Theme.color.info.hex
                opacity: root.user && root.user.talking ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 650
                    }
                }
            }
            Row {
                id: _labelRow

                x: parent.padding
                y: parent.padding
                spacing: root.width * 0.01

                Action.Grade {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.user !== null && root.user.vip
                    size: _name.font.pixelSize
                    themeColorInfo: root.labelTextColorInfo
                }
                B.CText {
                    id: _name

                    objectName: "nameLabel"
                    width: Math.min(implicitWidth, root.width - 2 * parent.parent.padding)
                    text: root.user ? ShownText.name(root.user.name) : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    clip: true
                    themeColorInfo: root.labelTextColorInfo
                    font.pixelSize: root.units.sp(root.defaultFontSize)
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.debugMode
        sourceComponent: VideoDevInfo {
            stream: root.videoStream
            decoder: root.videoDecoder
            user: root.user
        }
    }

    Rectangle {
        id: _talkBorder

        objectName: "talkBorder"
        readonly property real borderWidth: root.units.dp(2)

        anchors.fill: parent
        anchors.margins: -borderWidth
        visible: opacity > 0
        opacity: root.user && root.user.talking ? 1 : 0
        color: "transparent"
        radius: root.units.dp(2)
        border.width: borderWidth
        border.color: Theme.color.info.hex

        Behavior on opacity {
            NumberAnimation {
                duration: 650
            }
        }
    }
}
