import QtQuick 2.15
import QtQuick.Layouts 1.15
import zediva 1.0
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Experimental 1.0
import App.Ostrel.Components 1.0
import App.Ostrel.Components.Sidebar 1.0
import App.Ostrel.Components.Video 1.0
import App.Ostrel.Components.Media.Core 1.0
import App.Ostrel.Components.Media.Screenshare 1.0

// The room: the participants' tiles in the automatic grid and, once someone
// shares a screen, the media area beside them.
B.Item {
    id: root

    readonly property alias titlebar: _titlebar
    readonly property alias stage: _stage
    readonly property alias grid: _grid
    readonly property alias mediaArea: _mediaArea
    readonly property alias mediaReceiver: _receiver
    readonly property alias displayManager: _display
    readonly property alias regionSelect: _regionSelect
    readonly property alias snackbar: _snackbar
    readonly property alias sidebar: _sidebar
    readonly property alias clickCatcher: _clickCatcher
    // A narrow stage has no room for a shared screen beside the tiles.
    readonly property bool mediaShown: _receiver.mediaCount > 0 && _stage.width >= units.dp(400)

    ColumnLayout {
        // The menu and the pinned apps take their width at the sidebar's side;
        // the cover slides over the stage.
        anchors.fill: parent
        anchors.leftMargin: _sidebar.anchor === "left" ? _sidebar.width : 0
        anchors.rightMargin: _sidebar.anchor === "right" ? _sidebar.width : 0
        spacing: 0

        Titlebar {
            id: _titlebar

            Layout.fillWidth: true
            Layout.minimumHeight: root.units.dp(40)
            indicatorAnimations: _sidebar.sidebarCover.animations
            indicatorMargin: _sidebar.anchor === "right" && _sidebar.sidebarCover.expanded
                             ? _sidebar.sidebarCover.width : 0
            regionSelectionActive: _regionSelect.active
            onRegionSelectionRequested: _regionSelect.active = open
        }

        B.Item {
            id: _stage

            Layout.fillWidth: true
            Layout.fillHeight: true

            B.CText {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                visible: app.config.stageDevInfoLabel
                themeFontInfo: Theme.font.caption2
                themeColorInfo: Theme.color.hintText
                lineHeight: 1.3
                text: "VGrid: " + Math.floor(_grid.width) + "x" + Math.floor(_grid.height)
            }

            RowLayout {
                id: _row

                anchors.fill: parent
                anchors.margins: root.units.dp(16)
                spacing: root.units.dp(16)

                VideoAutoGrid {
                    id: _grid

                    readonly property real tileSpacing: userModel.size > 32 ? root.units.dp(4) : root.units.dp(8)

                    Layout.fillWidth: !root.mediaShown
                    Layout.fillHeight: true
                    // Beside a shared screen the tiles take a fifth of the row.
                    Layout.preferredWidth: root.mediaShown ? _row.width * 0.2 : -1
                    Layout.maximumWidth: root.mediaShown ? _row.width * 0.2 : Number.POSITIVE_INFINITY
                    // One person alone would otherwise fill the whole stage.
                    Layout.maximumHeight: userModel.size <= 1 && !root.mediaShown ? _row.height / 1.5 : _row.height
                    spacing: Qt.size(tileSpacing, tileSpacing)
                    centerVertically: !root.mediaShown
                    bigVips: userModel.size > 12 || root.mediaShown
                    model: UserProxyModel {
                        sourceModel: userModel
                        sortType: UserProxyModel.SortName
                        sortOrder: Qt.AscendingOrder
                    }
                    delegate: Rectangle {
                        readonly property Item element: _element.item

                        objectName: "tile"
                        color: Theme.color.bg_videoElement.hex

                        Loader {
                            id: _element

                            anchors.fill: parent
                            asynchronous: true
                            visible: status === Loader.Ready
                            sourceComponent: VideoElement {
                                user: model.user
                                flip: model.user !== null && model.user.self
                                      && app.settings.mirrorLocalVideoSetting.value === true
                                debugMode: app.config.debugVideo
                                avatarProvider: app.config.avatarProvider
                            }
                        }
                    }
                }

                B.Item {
                    id: _mediaArea

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.mediaShown
                    clip: true

                    DisplayManager {
                        id: _display

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: _receiver.top
                        Component.onCompleted: _receiver.loadReceivers = true
                    }
                    MediaReceiver {
                        id: _receiver

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        // Out of view below the area while one source alone is shown large.
                        anchors.bottomMargin: mediaCount > 1 ? 0 : -height
                        height: root.units.dp(140)
                        receivers: MediaReceiverModel {
                            MediaReceiverModelElement {
                                name: app.dTr("media", "tr_screenshare")
                                receiverSourceComponent: ScreenshareReceiver {}
                                displaySourceComponent: ScreenshareDisplay {
                                    antiMirror: app.config.screenshareAntiMirror
                                    debugMode: app.config.debugVideo
                                }
                            }
                        }
                        onMediaActivationRequest: _display.loadMedia(displayComponent, data)

                        Behavior on anchors.bottomMargin {
                            NumberAnimation {
                                duration: 375
                                easing.type: Easing.OutExpo
                            }
                        }
                    }
                }
            }

            Snackbar {
                id: _snackbar

                // An app open in the cover lies over the stage at the sidebar's
                // side: the notice is centred on what is left in view and, where
                // that is narrower than the notice, held at the far edge.
                readonly property real coverOverlap: _sidebar.realWidth - _sidebar.width
                readonly property real shownLeft: _sidebar.anchor === "left" ? coverOverlap : 0
                readonly property real shownRight: _stage.width - (_sidebar.anchor === "right" ? coverOverlap : 0)
                readonly property real centredX: (shownLeft + shownRight - width) / 2

                anchors.horizontalCenter: undefined
                x: _sidebar.anchor === "left" ? Math.min(centredX, _stage.width - width) : Math.max(centredX, 0)
            }
        }
    }

    // A click beside an open app closes it; the click still reaches what lies below.
    MouseArea {
        id: _clickCatcher

        anchors.fill: parent
        anchors.leftMargin: _sidebar.anchor === "left" ? _sidebar.realWidth : 0
        anchors.rightMargin: _sidebar.anchor === "right" ? _sidebar.realWidth : 0
        enabled: _sidebar.sidebarMenu.selectedModelIndex !== -1
        propagateComposedEvents: true
        onPressed: function (mouse) {
            _sidebar.sidebarMenu.selectIndexUser(-1);
            mouse.accepted = false;
        }
    }
    // A click beside the sidebar gives the keyboard back to the room. A pinned
    // app stays active, so nothing else takes it from a text field of it, and
    // the field would go on turning application shortcuts into its own keys
    // (Ctrl+A into select-all). The click still reaches what lies below.
    MouseArea {
        id: _keyboardTaker

        anchors.fill: parent
        anchors.leftMargin: _sidebar.anchor === "left" ? _sidebar.realWidth : 0
        anchors.rightMargin: _sidebar.anchor === "right" ? _sidebar.realWidth : 0
        propagateComposedEvents: true
        onPressed: function (mouse) {
            root.forceActiveFocus(Qt.MouseFocusReason);
            mouse.accepted = false;
        }
    }

    AppSidebar {
        id: _sidebar

        anchor: app.settings.sidebarAnchor.value === "right" ? "right" : "left"

        // Not two anchor bindings: switched at run time, both would hold for
        // a moment and stretch the sidebar over the whole room.
        DynAnchor {
            anchor: _sidebar.anchor
        }
    }

    RegionSelect {
        id: _regionSelect

        avManager: app.avManager
        captureRegionSetting: app.settings.captureRegionSetting
    }
}
