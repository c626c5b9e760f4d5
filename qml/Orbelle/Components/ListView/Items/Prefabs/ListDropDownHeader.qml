import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Icons.Material.Hardware 1.0 as Hardware

ListItem {
    id: root

    property bool checkable: true
    property bool remoteChecked: false
    property bool checked: remoteChecked
    readonly property bool open: checkable ? checked : remoteChecked

    onClicked: if (checkable)
                   checked = !checked
    secondary: Component {
        Hardware.KeyboardArrowDown {
            active: root.open
            rotation: root.open ? 180 : 0

            Behavior on rotation {
                B.CNumberAnimation {
                    complex: false
                }
            }
        }
    }
    topLayer: ListDivider {
        anchors.bottom: parent.bottom
        visible: root.open
    }
}
