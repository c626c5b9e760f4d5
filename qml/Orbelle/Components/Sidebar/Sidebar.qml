import QtQuick 2.15
import Orbelle.Base 1.0 as B

// Owns every app of a sidebar. Each app is made once, up front, and is always
// in exactly one place: the hidden holder area, the cover (the selected app)
// or the static area (pinned apps).
B.Item {
    id: root

    property string appShortcutModifier: "Alt"
    property B.ItemModel model
    property SidebarMenu menuElement
    property SidebarStatic staticElement
    property SidebarCover coverElement
    readonly property bool expanded: menuElement !== null && menuElement.selectedModelIndex !== -1
    // The app frames by model index.
    readonly property var holders: _holders
    readonly property alias holderArea: _spawner
    property var _holders: []
    // An app's drop-down menu and its content's own popups lie over the app:
    // Escape closes those first.
    readonly property bool _appPopupOpen: _holders.some(function (h) {
        return h.app !== null && (h.app.showCoverMenu === true || h.app.contentPopupOpen === true);
    })

    function pin(senderIndex, pin, index) {
        var holder = _holders[senderIndex];
        if (!holder) {
            console.warn("Sidebar: no app at index", senderIndex);
            return;
        }
        // A hidden app is never pinned, also when its pin comes from its settings.
        holder.entry.pinned = pin && holder.entry.display;
        if (holder.entry.pinned) {
            if (holder.inStatic)
                return;
            if (menuElement.selectedModelIndex === senderIndex)
                menuElement.selectIndex(-1);
            staticElement.injectItem(holder, index);
        } else {
            if (!holder.inStatic)
                return;
            staticElement.releaseItem(holder);
            menuElement.userTrigger = true;
            if (menuElement.selectedModelIndex === -1)
                menuElement.selectIndexUser(senderIndex);
        }
    }
    function _hide(index) {
        var holder = _holders[index];
        // Unpinned without opening it in the cover: its menu entry is gone.
        holder.entry.pinned = false;
        staticElement.releaseItem(holder);
        if (menuElement.selectedModelIndex === index)
            menuElement.selectIndex(-1);
    }
    function _applySelection() {
        var holder = _holders[menuElement.selectedModelIndex];
        // A pinned app keeps its place in the static area.
        if (holder && !holder.pinned)
            coverElement.injectItem(holder);
    }
    function _sendHome(holder) {
        if (holder.inCover || holder.inStatic)
            return;
        holder.parent = _spawner;
        holder.anchors.fill = _spawner;
        holder.visible = true;
    }
    function _spawn() {
        var list = [];
        var entries = model ? model.items : [];
        for (var i = 0; i < entries.length; ++i) {
            var holder = _holderComponent.createObject(_spawner, {
                                                           "entry": entries[i],
                                                           "index": i
                                                       });
            holder.anchors.fill = _spawner;
            holder.pinRequested.connect(root.pin);
            holder.hideRequested.connect(root._hide);
            list.push(holder);
        }
        _holders = list;
    }

    Component.onCompleted: {
        _spawn();
        if (menuElement)
            menuElement.model = Qt.binding(function () {
                return root.model;
            });
        if (coverElement)
            coverElement.expanded = Qt.binding(function () {
                return root.expanded;
            });
        if (menuElement && coverElement)
            _applySelection();
    }

    Connections {
        target: root.menuElement

        function onSelectedModelIndexChanged() {
            root._applySelection();
        }
    }
    Connections {
        target: root.coverElement

        function onItemReleased(item) {
            root._sendHome(item);
        }
    }
    Connections {
        target: root.staticElement

        function onItemReleased(item) {
            root._sendHome(item);
        }
    }
    // Escape closes the app shown over the stage, as it closes any popup.
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.expanded && !root._appPopupOpen
        onActivated: root.menuElement.selectIndexUser(-1)
    }
    Component {
        id: _holderComponent

        SidebarHolder {
            shortcutModifier: root.appShortcutModifier
        }
    }
    // Hidden by transparency and distance rather than `visible`, so that the
    // apps' buttons keep correct hover states; it swallows any input that
    // reaches it all the same.
    B.Item {
        id: _spawner

        x: -100000
        y: -100000
        width: units.dp(348)
        height: root.height
        opacity: 0

        MouseArea {
            anchors.fill: parent
            z: 1
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }
    }
}
