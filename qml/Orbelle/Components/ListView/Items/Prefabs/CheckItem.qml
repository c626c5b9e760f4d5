import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Icons.Material.Action 1.0 as Action

ListItem {
    id: root

    property bool checkable: false
    property bool remoteChecked: false
    property bool checked: remoteChecked

    hoverThemeColorInfo: Theme.color.bg_sidebarElementHover
    hoverAnimationEnabled: true
    onClicked: if (checkable)
                   checked = !checked
    primary: Component {
        Action.Done {
            active: true
            sizeDP: 26
            opacity: root.checked ? 1 : 0

            Behavior on opacity {
                B.CNumberAnimation {
                    complex: false
                }
            }
        }
    }
}
