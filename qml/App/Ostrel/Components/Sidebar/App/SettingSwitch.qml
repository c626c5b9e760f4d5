import QtQuick 2.15
import Orbelle.Components.ListView.Items.Prefabs 1.0

// A switch row that shows a setting: the switch follows the stored value, and
// a toggle only asks for the change, which `write` makes.
SwitchItem {
    id: root

    property QtObject setting: null
    // How the row reads and writes the setting's value.
    property var read: function (v) {
        return v === true;
    }
    property var write: function (on) {
        root.setting.value = on;
    }

    checkable: false
    remoteChecked: !!setting && read(setting.value)
    Accessible.name: primaryText
    onWantsCheck: write(true)
    onWantsUncheck: write(false)
}
