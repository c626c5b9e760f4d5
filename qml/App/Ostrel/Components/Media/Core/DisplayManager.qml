import QtQuick 2.15
import QtQml 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0

// The large media display: holds one loaded display at a time and hands it
// the data of the preview that asked for it.
B.Rectangle {
    id: root

    readonly property Component activeComponent: _loader.sourceComponent
    readonly property var activeData: _loader.itemData
    readonly property alias loader: _loader

    signal activeChanged(Component component, var data)

    function loadMedia(component, data) {
        if (component !== _loader.sourceComponent) {
            unloadMedia();
            _loader.sourceComponent = component;
        }
        _loader.itemData = data;
        activeChanged(component, data);
    }

    function unloadMedia() {
        _loader.sourceComponent = null;
        _loader.itemData = null;
    }

    color: Theme.color.bg_videoElement.hex

    Loader {
        id: _loader

        // Set by the loaded display once its picture shows.
        readonly property bool ready: item !== null && item.ready === true
        property var itemData: null

        anchors.fill: parent
        visible: status === Loader.Ready && ready
        onLoaded: item.requestDeactivate.connect(root.unloadMedia)

        Binding {
            target: _loader.item
            when: _loader.item !== null
            restoreMode: Binding.RestoreNone
            property: "itemData"
            value: _loader.itemData
        }
    }

    ProgressCircle {
        anchors.centerIn: parent
        size: root.units.dp(64)
        enabled: root.activeComponent !== null && !_loader.ready
    }
}
