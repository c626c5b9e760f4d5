import QtQuick 2.15
import QtGraphicalEffects 1.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Font 1.0
import Orbelle.Icons.Material.Social 1.0 as Social

B.Item {
    id: root

    property string initials: ""
    property url imageSource: ""
    property real size: units.dp(32)
    property bool backgroundEnabled: true
    property bool asynchronous: true
    property ThemeColorInfo backgroundColor: Theme.color.bg_sidebarAvatar
    readonly property bool imageReady: _imageLayer.item !== null && _imageLayer.item.imageReady
    readonly property alias initialsItem: _initials
    // The icon and the masked image are made only while they are wanted: they
    // are most of an avatar's objects, and a large room has a thousand avatars
    // with initials and no image.
    readonly property Item personIcon: _person.item

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: root.backgroundEnabled
        color: root.backgroundColor.hex
        opacity: root.backgroundColor.opacity
    }
    B.CText {
        id: _initials

        anchors.centerIn: parent
        anchors.horizontalCenterOffset: root.width * 0.022
        visible: !root.imageReady && root.initials !== ""
        text: root.initials
        font.pixelSize: root.width * 0.38
        font.letterSpacing: 0.5
        font.family: Theme.font.headline.name
        themeColorInfo: Theme.color.primaryTextInactive
    }
    Loader {
        id: _person

        anchors.centerIn: parent
        active: !root.imageReady && root.initials === ""
        sourceComponent: Social.Person {
            size: root.width * 0.7
        }
    }
    Loader {
        id: _imageLayer

        anchors.fill: parent
        active: String(root.imageSource) !== ""
        sourceComponent: Item {
            readonly property bool imageReady: _image.status === Image.Ready

            opacity: imageReady ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 750
                    easing.type: Easing.OutExpo
                }
            }
            Image {
                id: _image

                anchors.fill: parent
                source: root.imageSource
                asynchronous: root.asynchronous
                sourceSize: Qt.size(width * B.ScreenDensity.devicePixelRatio,
                                    height * B.ScreenDensity.devicePixelRatio)
                fillMode: Image.PreserveAspectCrop
                visible: false
            }
            Rectangle {
                id: _mask

                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: _image
                maskSource: _mask
                opacity: parent.imageReady ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 450
                        easing.type: Easing.OutExpo
                    }
                }
            }
        }
    }
}
