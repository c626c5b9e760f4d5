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
            id: _layer

            readonly property bool imageReady: _image.status === Image.Ready
            readonly property bool softwareScene: GraphicsInfo.api === GraphicsInfo.Software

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
                visible: !_layer.softwareScene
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
            // The software scene graph (a desktop without OpenGL, or with only
            // a software one) draws no shader effects: the image is painted
            // into the circle instead, cropped as the image item crops it.
            Loader {
                anchors.fill: parent
                active: _layer.softwareScene
                sourceComponent: Canvas {
                    readonly property url picture: root.imageSource

                    objectName: "roundedImage"
                    opacity: _layer.imageReady ? 1 : 0
                    onPictureChanged: {
                        loadImage(picture);
                        requestPaint();
                    }
                    Component.onCompleted: loadImage(picture)
                    onImageLoaded: requestPaint()
                    onPaint: {
                        var ctx = getContext("2d");
                        ctx.reset();
                        // The image item's size gives the aspect ratio; the
                        // canvas draws its own copy of the picture.
                        var w = _image.implicitWidth, h = _image.implicitHeight;
                        if (!_layer.imageReady || !isImageLoaded(picture) || w <= 0 || h <= 0 || width <= 0
                                || height <= 0)
                            return;
                        // Cover the circle, centred: the circle cuts off the rest.
                        var scale = Math.max(width / w, height / h);
                        var dw = w * scale, dh = h * scale;
                        ctx.beginPath();
                        ctx.ellipse(0, 0, width, height);
                        ctx.clip();
                        ctx.drawImage(picture, (width - dw) / 2, (height - dh) / 2, dw, dh);
                    }
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()

                    Connections {
                        target: _layer
                        function onImageReadyChanged() {
                            requestPaint();
                        }
                    }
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
}
