import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Icons.Orbelle.Action 1.0 as Own

// An app's drop-down menu: the entries every app has, then the app's own.
B.CRectangle {
    id: root

    property bool show: false
    property bool pinned: false
    property SidebarAppMenuModel menuItems: null
    readonly property SidebarAppMenuModel coreItems: _core
    readonly property real openHeight: _column.implicitHeight

    property SidebarAppMenuModel _core: SidebarAppMenuModel {
        SidebarAppMenuModelElement {
            label: qsTr("Pin")
            labelChecked: qsTr("Unpin")
            iconComponent: Component {
                Own.Pin {}
            }
            iconComponentChecked: Component {
                Own.PinOff {}
            }
            remoteChecked: root.pinned
            onClicked: root.pinToggled()
        }
        SidebarAppMenuModelElement {
            label: qsTr("Window")
            enabled: false
        }
        SidebarAppMenuModelElement {
            label: qsTr("Alerts")
            enabled: false
            iconComponent: Component {
                Own.BellRing {}
            }
            iconComponentChecked: Component {
                Own.BellOff {}
            }
        }
    }

    signal pinToggled
    // One of the app's own entries ran its action.
    signal entryTriggered

    function coreButton(index) {
        return _coreButtons.itemAt(index);
    }
    function ownButton(index) {
        return _own.itemAt(index);
    }

    height: show ? openHeight : 0
    clip: true
    themeColorInfo: Theme.color.bg_sidebar

    Behavior on height {
        B.CNumberAnimation {}
    }

    // Anchored at the bottom, so the entries slide down as the menu opens.
    Column {
        id: _column

        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: root.units.dp(15)
        bottomPadding: root.units.dp(15)
        spacing: root.units.dp(15)

        Flow {
            width: root.units.dp(230)
            spacing: root.units.dp(15)

            Repeater {
                id: _coreButtons

                model: root._core.items

                delegate: SidebarAppMenuButton {
                    element: modelData
                }
            }
        }
        Rectangle {
            width: root.units.dp(230)
            height: root.units.dp(1)
            color: "black"
            opacity: 0.1
            visible: _own.count > 0
        }
        Flow {
            width: root.units.dp(230)
            spacing: root.units.dp(15)
            visible: _own.count > 0

            Repeater {
                id: _own

                model: root.menuItems ? root.menuItems.items : []

                delegate: SidebarAppMenuButton {
                    element: modelData
                    onTriggered: root.entryTriggered()
                }
            }
        }
    }
}
