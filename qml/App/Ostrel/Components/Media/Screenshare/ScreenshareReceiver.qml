import QtQuick 2.15
import QtMultimedia 5.15
import zediva 1.0
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import App.Ostrel.Components.Video 1.0
import App.Ostrel.JS 1.0

// Previews of the screens shared in the room, one per sharing participant. The
// pictures run only while the strip is in view (more than one source), since
// each preview decodes a whole screen.
B.Item {
    id: root

    property QtObject sourceModel: userModel
    property bool active: false
    property Component displaySourceComponent
    readonly property int modelSize: _proxy.size
    readonly property int repeaterCount: _repeater.count
    property Item selectedItem: null

    signal requestActivate(Component displayComponent, var data)

    function activateFirst() {
        if (_isShown(selectedItem) || _repeater.count === 0)
            return false;
        var first = _repeater.itemAt(0);
        if (!first)
            return false;
        _activate(first);
        return true;
    }

    // A removed row's preview may outlive the row for a moment; it no longer
    // counts as a selection.
    function _isShown(item) {
        if (!item)
            return false;
        for (var i = 0; i < _repeater.count; ++i) {
            if (_repeater.itemAt(i) === item)
                return true;
        }
        return false;
    }

    function _activate(preview) {
        selectedItem = preview;
        requestActivate(displaySourceComponent, preview);
    }

    height: units.dp(144)

    UserProxyModel {
        id: _proxy

        sourceModel: root.sourceModel
        filterFlags: UserProxyModel.ScreenDownstreamEnabled
        sortType: UserProxyModel.SortName
        sortOrder: Qt.AscendingOrder
    }

    Row {
        height: parent.height
        spacing: root.units.dp(16)

        Repeater {
            id: _repeater

            model: _proxy

            delegate: Item {
                id: _preview

                readonly property QtObject user: model.user
                readonly property QtObject decoder: user && user.screenDecoder ? user.screenDecoder : null
                readonly property bool pictureVisible: decoder !== null && decoder.frameSize.width > 0

                width: _box.width
                height: root.height

                Rectangle {
                    id: _box

                    y: root.units.dp(16)
                    height: parent.height - root.units.dp(16) - root.units.dp(24)
                    width: height * 1.3
                    color: Theme.color.bg_videoElement.hex

                    ProgressCircle {
                        objectName: "previewSpinner"
                        anchors.centerIn: parent
                        size: root.units.dp(32)
                        dashThickness: root.units.dp(2)
                        // While the strip is out of view (one share alone) its
                        // previews never load: a spinner there would turn unseen
                        // and keep the window drawing frames for nothing.
                        enabled: root.active && (!_preview.pictureVisible || _output.status !== Loader.Ready)
                    }
                    Loader {
                        id: _output

                        anchors.fill: parent
                        active: root.active
                        sourceComponent: VideoView {
                            objectName: "previewView"
                            source: _preview.decoder
                            fillMode: VideoOutput.PreserveAspectCrop
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        color: "transparent"
                        border.width: root.units.dp(2)
                        border.color: Theme.color.info.hex
                        opacity: root.selectedItem === _preview || _mouse.containsMouse ? 1 : 0

                        Behavior on opacity {
                            NumberAnimation {
                                duration: 145
                            }
                        }
                    }
                    MouseArea {
                        id: _mouse

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root._activate(_preview)
                    }
                }
                B.CText {
                    anchors.top: _box.bottom
                    width: _box.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    clip: true
                    text: _preview.user ? ShownText.name(_preview.user.name) : ""
                }
            }
        }
    }
}
