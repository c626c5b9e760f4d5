import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Icons.Material.Av 1.0 as Av
import App.Ostrel.Components.Experiments 1.0

// The window that marks the shared screen region. Its inside is the region:
// while capture runs, clicks pass through it to the windows below.
FramelessPopoutWindow {
    id: root

    property bool captureStarted: false
    property bool capturePaused: false
    property bool editMode: false
    readonly property bool captureLive: captureStarted && !capturePaused
    readonly property bool showBackground: !captureStarted || resizing || dragging
    readonly property bool backgroundVisible: _tint.opacity > 0
    readonly property alias drawOverlay: _draw

    signal pauseClicked
    signal stopClicked
    signal captureClicked

    title: "capture"
    titlebarHeight: units.dp(27)
    color: "transparent"
    // Encoders want even sizes.
    sizeMask: Qt.size(1, 1)
    inputCutoutEnabled: !resizing && !dragging && !backgroundVisible && !editMode

    Rectangle {
        id: _titlebar

        width: parent.width
        height: root.titlebarHeight + root.units.dp(1)
        color: Theme.color.primary.hex
        border.width: root.units.dp(1)
        border.color: Theme.color.primaryDark.hex

        Row {
            id: _left

            anchors.left: parent.left
            anchors.leftMargin: root.units.dp(8)
            anchors.right: _right.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.units.dp(8)
            clip: true

            Item {
                width: root.units.dp(22)
                height: width
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    id: _liveDot

                    anchors.fill: parent
                    visible: root.captureLive
                    radius: width / 2
                    color: Theme.color.danger.hex

                    SequentialAnimation on opacity {
                        running: root.captureLive
                        loops: Animation.Infinite

                        PauseAnimation {
                            duration: 900
                        }
                        NumberAnimation {
                            to: 0.6
                            duration: 700
                        }
                        NumberAnimation {
                            to: 1
                            duration: 900
                        }
                    }
                }
                Av.Pause {
                    anchors.centerIn: parent
                    visible: root.captureStarted && root.capturePaused
                    themeColorInfo: Theme.color.white
                }
                Av.Stop {
                    anchors.centerIn: parent
                    visible: !root.captureStarted
                    themeColorInfo: Theme.color.white
                }
            }
            B.CText {
                objectName: "stateText"
                anchors.verticalCenter: parent.verticalCenter
                visible: _left.width > root.units.dp(150)
                themeColorInfo: Theme.color.white
                text: app.dTr("region", !root.captureStarted ? "tr_stopped" : root.capturePaused ? "tr_frozen" : "tr_live")
            }
            B.CText {
                objectName: "sizeText"
                anchors.verticalCenter: parent.verticalCenter
                visible: _left.width > root.units.dp(150)
                themeColorInfo: Theme.color.white
                text: root.insideGeometry.width + " x " + root.insideGeometry.height
            }
        }

        Row {
            id: _right

            anchors.right: parent.right
            anchors.rightMargin: root.units.dp(8)
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.units.dp(8)
            visible: root.captureStarted

            Repeater {
                model: [Theme.color.danger, Theme.color.warning, Theme.color.info, Theme.color.success]

                delegate: Rectangle {
                    readonly property bool checked: Qt.colorEqual(_draw.drawColor, modelData.hex)

                    anchors.verticalCenter: parent.verticalCenter
                    width: root.units.dp(28)
                    height: width
                    radius: width / 2
                    visible: root.editMode
                    color: modelData.hex
                    border.width: checked ? root.units.dp(2) : 0
                    border.color: Theme.color.white.hex
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.name

                    MouseArea {
                        anchors.fill: parent
                        enabled: root.editMode
                        onClicked: _draw.drawColor = modelData.hex
                    }
                }
            }
            Item {
                width: root.units.dp(10)
                height: 1
            }
            CButton {
                objectName: "drawButton"
                anchors.verticalCenter: parent.verticalCenter
                text: app.dTr("region", root.editMode ? "tr_clear" : "tr_draw")
                onClicked: root.editMode = !root.editMode
            }
            CButton {
                objectName: "freezeButton"
                anchors.verticalCenter: parent.verticalCenter
                themeButtonInfo: root.capturePaused ? Theme.button.flatPrimaryFilledWarning : Theme.button.flatDefault
                text: app.dTr("region", root.captureLive ? "tr_freeze" : "tr_unfreeze")
                onClicked: root.pauseClicked()
            }
            CButton {
                objectName: "stopButton"
                anchors.verticalCenter: parent.verticalCenter
                themeButtonInfo: Theme.button.flatPrimaryFilledDanger
                text: app.dTr("region", "tr_stop")
                onClicked: root.stopClicked()
            }
        }
    }

    Item {
        id: _area

        anchors.fill: parent
        anchors.topMargin: root.titlebarHeight

        Rectangle {
            id: _tint

            anchors.fill: parent
            color: root.captureStarted && root.capturePaused ? Theme.color.warning.hex : Theme.color.info.hex
            opacity: root.showBackground ? 0.2 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 350
                    easing.type: Easing.OutExpo
                }
            }
        }
        DrawOverlay {
            id: _draw

            anchors.fill: parent
            anchors.margins: root.borderSize
            enabled: root.editMode
            drawColor: Theme.color.danger.hex
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: root.units.dp(1)
            border.width: root.borderSize
            border.color: _tint.color
        }
        Row {
            anchors.centerIn: parent
            spacing: root.units.dp(24)
            visible: !root.captureStarted

            CButton {
                objectName: "startButton"
                width: root.units.dp(130)
                height: root.units.dp(45)
                themeButtonInfo: Theme.button.flatPrimaryFilledInfo
                text: app.dTr("region", "tr_start")
                onClicked: root.captureClicked()
            }
            CButton {
                objectName: "closeButton"
                width: root.units.dp(130)
                height: root.units.dp(45)
                themeButtonInfo: Theme.button.flatPrimaryFilledDanger
                text: app.dTr("region", "tr_close")
                onClicked: root.close()
            }
        }
    }
}
