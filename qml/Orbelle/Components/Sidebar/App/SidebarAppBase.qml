import QtQuick 2.15
import QtQuick.Window 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components 1.0 as Comp
import Orbelle.Components.Sidebar 1.0 as S

// The base of every sidebar app: title bar, drop-down menu, content and footer.
// The sidebar places it and keeps the marks of where it is.
B.CRectangle {
    id: root

    property bool __ready: false
    property bool __inCover: false
    property bool __inStatic: false
    readonly property bool assigned: _modelElement !== null
    readonly property bool ready: __ready
    readonly property bool active: enabled && (__inCover || __inStatic)
    readonly property int assignedIndex: _modelElement ? _modelElement.assignedIndex : -1
    default property alias content: _content.data
    property alias footer: _footer.data
    readonly property alias contentElement: _content
    readonly property alias footerElement: _footer
    readonly property alias titleBar: _titleBar
    readonly property alias coverMenu: _coverMenu
    property SidebarAppMenuModel menuItems: SidebarAppMenuModel {}
    property bool showCoverMenu: false
    // Set by an app while a popup of its own content is open (a row's
    // submenu, say): Escape closes that before the app behind it.
    property bool contentPopupOpen: false
    property bool enableShortcuts: false
    property string shortcutModifier: "Ctrl"
    property S.SidebarModelElement _modelElement: null
    readonly property alias shortcut: _shortcut

    signal pinSignal(int senderIndex, bool pinned, int pinIndex)

    function pin() {
        pinSignal(assignedIndex, true, -1);
    }
    function unpin() {
        pinSignal(assignedIndex, false, -1);
    }
    function togglePin() {
        pinSignal(assignedIndex, !(_modelElement && _modelElement.pinned), -1);
    }
    // What arrives while the user looks at the app is already seen.
    function incrementNotificationCount() {
        if (!active && _modelElement)
            _modelElement.notificationCount += 1;
    }
    function resetNotificationCount() {
        if (_modelElement)
            _modelElement.notificationCount = 0;
    }
    // A closed app goes on existing out of sight, still visible to Qt; a text
    // field of it that kept the keyboard would go on taking the keys, and
    // application shortcuts such as Ctrl+A would become its select-all.
    function _releaseKeyboard() {
        var window = root.Window.window;
        if (!window || !window.activeFocusItem)
            return;
        for (var item = window.activeFocusItem; item; item = item.parent) {
            if (item === root) {
                window.contentItem.forceActiveFocus();
                return;
            }
        }
    }

    anchors.fill: parent
    themeColorInfo: Theme.color.bg_sidebar

    onActiveChanged: {
        if (active) {
            resetNotificationCount();
        } else {
            showCoverMenu = false;
            _releaseKeyboard();
        }
    }

    B.Item {
        id: _content

        anchors.top: _coverMenu.bottom
        anchors.bottom: _footer.top
        width: parent.width
    }
    B.Item {
        id: _footer

        anchors.bottom: parent.bottom
        width: parent.width
        height: childrenRect.height
    }
    Comp.Mat {
        objectName: "menuMat"
        anchors.top: _coverMenu.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: Theme.color.primaryDark.hex
        enabled: root.showCoverMenu
        onClicked: root.showCoverMenu = false
    }
    SidebarAppMenuCover {
        id: _coverMenu

        anchors.top: _titleBar.bottom
        width: parent.width
        show: root.showCoverMenu
        pinned: root._modelElement !== null && root._modelElement.pinned
        menuItems: root.menuItems
        onPinToggled: {
            root.showCoverMenu = false;
            root.togglePin();
        }
        // A menu that stayed open over the app would hide what its action
        // changed (the restored values after a reset).
        onEntryTriggered: root.showCoverMenu = false
    }
    SidebarAppMenu {
        id: _titleBar

        width: parent.width
        modelElement: root._modelElement
        menuOpen: root.showCoverMenu
        onMenuToggled: root.showCoverMenu = !root.showCoverMenu
    }
    // Escape closes the drop-down menu, as it closes any popup. With two
    // apps' menus open (a pinned one and the one in the cover) Qt finds the
    // key ambiguous and hands it to one of them: that one closes, the next
    // press closes the other.
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.showCoverMenu
        onActivated: root.showCoverMenu = false
        onActivatedAmbiguously: root.showCoverMenu = false
    }
    Shortcut {
        id: _shortcut

        sequence: root.shortcutModifier + "+" + (root.assignedIndex + 1)
        context: Qt.ApplicationShortcut
        enabled: root.enableShortcuts && root.assignedIndex !== -1
        onActivated: root.togglePin()
    }
}
