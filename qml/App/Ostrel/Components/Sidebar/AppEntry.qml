import QtQuick 2.15
import Orbelle.Components.Sidebar 1.0

// One app of the room's sidebar. Its `settings` (its own file, named by the
// element id) hold at least "Pin"; the sidebar sets `pinned` by assignment,
// so the setting is followed by a connection as well as a binding.
SidebarModelElement {
    id: root

    readonly property QtObject pinSetting: settings ? settings.pinSetting : null

    pinned: !!pinSetting && pinSetting.value === true
    onPinnedChanged: if (pinSetting && pinSetting.value !== pinned)
                         pinSetting.value = pinned

    Connections {
        target: root.pinSetting

        function onValueChanged() {
            if (root.pinned !== (root.pinSetting.value === true))
                root.pinned = root.pinSetting.value === true;
        }
    }
}
