import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0 as C

// The frame one app lives in for the sidebar's whole life. The cover and the
// static area borrow the frame; the app inside never moves on its own.
B.CRectangle {
    id: root

    property SidebarModelElement entry
    property int index: -1
    property string shortcutModifier: "Ctrl"
    // Pinning in the step the frame completes would re-parent an item that is
    // still being created.
    property int pinDelay: 5
    // Marks written by the cover and the static area.
    property bool inCover: false
    property bool inStatic: false
    readonly property bool pinned: entry ? entry.pinned : false
    readonly property Item app: _loader.item
    readonly property alias loader: _loader

    signal pinRequested(int senderIndex, bool pin, int pinIndex)
    signal hideRequested(int senderIndex)

    themeColorInfo: Theme.color.bg_sidebar

    Component.onCompleted: {
        entry.assignedIndex = index;
        if (entry.pinned)
            _pinTimer.start();
    }

    C.ProgressCircle {
        anchors.centerIn: parent
        // Until the frame is taken into the cover or the static area it waits
        // unseen in the sidebar's spawner; a spinner turning there would keep
        // the window drawing at full rate and starve the loading it waits for.
        enabled: _loader.status !== Loader.Ready && (root.inCover || root.inStatic)
        visible: enabled
    }
    Loader {
        id: _loader

        anchors.fill: parent
        asynchronous: true
        active: root.entry ? root.entry.visible : false
        enabled: root.entry ? root.entry.enabled : false
        sourceComponent: root.entry ? root.entry.sourceComponent : null
        onLoaded: {
            item._modelElement = root.entry;
            item.pinSignal.connect(root.pinRequested);
            item.__inCover = Qt.binding(function () {
                return root.inCover;
            });
            item.__inStatic = Qt.binding(function () {
                return root.inStatic;
            });
            item.shortcutModifier = Qt.binding(function () {
                return root.shortcutModifier;
            });
            item.__ready = true;
        }
    }
    // Also carries a pin state that the entry receives from elsewhere (its
    // settings read late, a reset) into the static area.
    Timer {
        id: _pinTimer

        interval: root.pinDelay
        onTriggered: if (root.entry.pinned !== root.inStatic)
                         root.pinRequested(root.index, root.entry.pinned, root.entry.pinIndex)
    }
    Connections {
        target: root.entry

        function onPinnedChanged() {
            if (root.entry.pinned !== root.inStatic)
                _pinTimer.restart();
        }
        function onDisplayChanged() {
            if (!root.entry.display)
                root.hideRequested(root.index);
        }
    }
}
