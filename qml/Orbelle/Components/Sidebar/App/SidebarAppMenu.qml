import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0 as C
import Orbelle.Components.Sidebar 1.0 as S
import Orbelle.Icons.Material.Navigation 1.0 as Nav

// An app's title bar: its icon while pinned (the menu no longer shows it),
// its name and the button of its drop-down menu.
B.CRectangle {
    id: root

    property S.SidebarModelElement modelElement: null
    property bool menuOpen: false
    readonly property bool pinned: modelElement !== null && modelElement.pinned
    readonly property alias moreButton: _more

    signal menuToggled

    height: units.dp(72 - 12 * B.OrbelleGlobals.listItemDefaultDensity)
    themeColorInfo: Theme.color.bg_sidebar
    opacity: menuOpen ? 1 : 0.9

    Row {
        anchors.left: parent.left
        anchors.leftMargin: root.units.dp(16)
        anchors.right: _more.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.units.dp(8)
        opacity: 0.8

        // The icon is set to its size as it loads, not by a Binding: the
        // icon goes with each unpinning, and a Binding left without its
        // target logged that it had nothing to restore.
        Loader {
            id: _icon

            objectName: "pinnedIcon"
            anchors.verticalCenter: parent.verticalCenter
            active: root.pinned
            visible: active
            sourceComponent: root.modelElement ? root.modelElement.iconComponent : null
            onLoaded: item.sizeDP = 18
        }
        B.CText {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (_icon.visible ? _icon.width + parent.spacing : 0)
            text: root.modelElement ? root.modelElement.elementName : ""
            themeFontInfo: Theme.font.subheading
        }
    }
    C.CButton {
        id: _more

        anchors.right: parent.right
        anchors.rightMargin: root.units.dp(5)
        anchors.verticalCenter: parent.verticalCenter
        themeButtonInfo: Theme.button.flatIconDefault
        remoteChecked: root.menuOpen
        iconComponent: Component {
            Nav.MoreVert {}
        }
        onClicked: root.menuToggled()
    }
}
