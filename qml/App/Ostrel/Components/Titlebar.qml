import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Icons.Material.Av 1.0 as Av
import Orbelle.Icons.Orbelle.Action 1.0 as Own
import App.Ostrel.JS 1.0

// The bar above the stage: where the user is, the three buttons that ask for
// microphone, camera and screen share, and what is quietly in effect (HQ
// video, a closed speaker, eco mode). The buttons show what the devices
// report, never the click itself.
B.Item {
    id: root

    property bool indicatorAnimations: false
    property int indicatorMargin: 0
    property string roomName: app.currentRoom ? ShownText.name(app.currentRoom.name) : ""
    property QtObject avManager: app.avManager
    property var userShortcuts: app.config.userShortcuts
    property bool ecoMode: streamManager.ecoMode
    // Owned by the room view, which opens and closes the region window.
    property bool regionSelectionActive: false

    signal regionSelectionRequested(bool open)

    readonly property bool wide: width > units.dp(400)
    readonly property bool hqIndicatorShown: !!avManager && avManager.cameraQuality.hqEnabled && !ecoMode
    readonly property bool speakerOffIndicatorShown: !!avManager && !avManager.audioOutputOpen
    readonly property alias microphoneButton: _microphone
    readonly property alias cameraButton: _camera
    readonly property alias shareButton: _share
    readonly property alias indicators: _indicators

    height: units.dp(56)

    Behavior on indicatorMargin {
        enabled: root.indicatorAnimations
        B.CNumberAnimation {}
    }

    B.SVG {
        id: _wordmark

        anchors.left: parent.left
        anchors.leftMargin: root.units.dp(16)
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -root.units.dp(2)
        visible: root.wide
        source: "qrc:/App/Ostrel/Assets/ostrel.svg"
        targetHeight: root.units.dp(16)
        themeColorInfo: Theme.color.primaryText
        opacity: 0.5
    }
    B.CText {
        objectName: "titlebarRoomName"
        anchors.left: _wordmark.right
        anchors.leftMargin: root.units.dp(8)
        anchors.right: _buttons.left
        anchors.verticalCenter: parent.verticalCenter
        visible: root.wide
        text: root.roomName
        elide: Text.ElideRight
        maximumLineCount: 1
        clip: true
        themeFontInfo: Theme.font.title2
        font.pixelSize: root.units.sp(15)
        opacity: 0.5
    }

    B.CRow {
        id: _buttons

        anchors.centerIn: parent
        spacing: root.units.dp(16)

        CButton {
            id: _microphone

            readonly property bool muted: !!root.avManager && root.avManager.audioInputMuted

            width: root.units.dp(50)
            height: root.units.dp(33)
            enabled: !!root.avManager && root.avManager.audioInputPossible
            remoteChecked: !!root.avManager && root.avManager.audioInputOpen
            shortcut: root.userShortcuts ? root.userShortcuts["audio_toggle"] : ""
            themeButtonInfo: !remoteChecked ? Theme.button.flatIconDefault
                                            : muted ? Theme.button.flatIconFilledWarning
                                                    : Theme.button.flatIconFilledSuccess
            iconComponent: muted ? _micOffIcon : _micIcon
            Accessible.name: "microphone"
            onClicked: root.avManager.audioInputEnabled = !root.avManager.audioInputEnabled
        }
        CButton {
            id: _camera

            width: root.units.dp(50)
            height: root.units.dp(33)
            enabled: !!root.avManager && root.avManager.videoCameraInputPossible
            remoteChecked: enabled && root.avManager.videoCameraInputOpen
            shortcut: root.userShortcuts ? root.userShortcuts["video_toggle"] : ""
            themeButtonInfo: remoteChecked ? Theme.button.flatIconFilledSuccess : Theme.button.flatIconDefault
            iconComponent: Component {
                Av.Videocam {}
            }
            Accessible.name: "camera"
            onClicked: root.avManager.videoCameraInputEnabled = !root.avManager.videoCameraInputEnabled
        }
        CButton {
            id: _share

            width: root.units.dp(50)
            height: root.units.dp(33)
            enabled: !!root.avManager && root.avManager.screenInputPossible
            remoteChecked: root.regionSelectionActive
            themeButtonInfo: remoteChecked ? Theme.button.flatIconFilledSuccess : Theme.button.flatIconDefault
            iconComponent: Component {
                Own.ShareMedia {}
            }
            Accessible.name: "share screen"
            onClicked: root.regionSelectionRequested(!root.regionSelectionActive)
            // A share that is no longer allowed must not stay open.
            onEnabledChanged: if (!enabled && root.regionSelectionActive)
                                  root.regionSelectionRequested(false)
        }
    }

    B.CRow {
        id: _indicators

        objectName: "indicators"
        anchors.right: parent.right
        anchors.rightMargin: root.units.dp(16) + root.indicatorMargin
        anchors.verticalCenter: parent.verticalCenter
        // Pushed inward by an open app, or on a narrow bar, they would land on
        // the buttons: they give way rather than cover one. Faded, not
        // hidden: a hidden row hides its icons, and its width, which decides
        // whether it fits, would go with them.
        opacity: x >= _buttons.x + _buttons.width + spacing ? 1 : 0
        spacing: root.units.dp(16)

        Av.HighQuality {
            objectName: "hqIndicator"
            visible: root.hqIndicatorShown
        }
        Av.VolumeOff {
            objectName: "speakerOffIndicator"
            visible: root.speakerOffIndicatorShown
        }
        Own.Eco {
            objectName: "ecoIndicator"
            visible: root.ecoMode
        }
    }

    Component {
        id: _micIcon

        Av.Mic {}
    }
    Component {
        id: _micOffIcon

        Av.MicOff {}
    }
}
