import QtQuick 2.15
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Components.ListView.Items 1.0

ListItem {
    id: root

    property bool checkable: true
    property bool checked: false
    property bool remoteChecked: false
    readonly property CSwitch switchItem: secondaryLoader.item

    signal wantsCheck
    signal wantsUncheck
    signal changed

    hoverThemeColorInfo: Theme.color.bg_sidebarElementHover
    hoverAnimationEnabled: true
    onClicked: if (switchItem)
                   switchItem.checked = !switchItem.checked
    onRemoteCheckedChanged: if (switchItem)
                                switchItem.remoteChecked = remoteChecked
    secondary: Component {
        CSwitch {
            checkable: root.checkable
            remoteChecked: root.remoteChecked
            Component.onCompleted: checked = root.checked
            onWantsCheck: root.wantsCheck()
            onWantsUncheck: root.wantsUncheck()
            onCheckedChanged: {
                root.checked = checked;
                root.changed();
            }
        }
    }
}
