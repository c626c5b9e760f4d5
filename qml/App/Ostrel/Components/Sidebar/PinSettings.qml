import QtQuick 2.15
import zediva 1.0

// The settings file of a sidebar app that remembers only whether it is pinned.
DynSettings {
    property alias pinSetting: _pin

    defaultsSource: DynSettings.DefaultValue

    Setting {
        id: _pin

        key: "Pin"
        type: Setting.Bool
        defaultValue: false
    }
}
