import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Components.ListView.Items.Prefabs 1.0
import Orbelle.Components.Sidebar.App 1.0
import Orbelle.Components.Sidebar.App.Prefabs 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Material.Hardware 1.0 as Hardware
import Orbelle.Icons.Orbelle.Action 1.0 as Own
import App.Ostrel.Models 1.0

// The user's settings: language, theme, devices and the switches of the
// microphone, speaker and camera.
ColumnSidebarApp {
    id: root

    property QtObject config: app.config
    property QtObject settings: app.settings
    property QtObject avManager: app.avManager
    property QtObject languageSetting: app.languageSetting
    property QtObject vadLevelSetting: app.vadLevelSetting
    property QtObject audioDevices: audioDeviceManager
    property QtObject streams: streamManager
    readonly property bool hasMicrophone: !audioDevices.inputDeviceModel.empty
    readonly property bool hasSpeaker: !audioDevices.outputDeviceModel.empty
    readonly property QtObject cameras: avManager ? avManager.cameraDeviceModel : null
    readonly property bool hasCamera: !!cameras && cameras.size > 0
    readonly property bool microphoneOpen: !!avManager && avManager.audioInputOpen
    readonly property alias languageDropDown: _language
    readonly property alias voiceLevelDropDown: _voiceLevel

    function _languageName(code) {
        for (var i = 0; i < _languages.count; ++i) {
            if (_languages.get(i).code === code)
                return _languages.get(i).name;
        }
        return code;
    }

    menuItems: SidebarAppMenuModel {
        SidebarAppMenuModelElement {
            label: dTr("settings", "tr_reset")
            iconComponent: Component {
                Action.History {}
            }
            onClicked: app.resetSettings()
        }
    }

    LanguageModel {
        id: _languages
    }
    Connections {
        target: root.audioDevices.inputDeviceModel

        function onRowsInserted() {
            root.incrementNotificationCount();
        }
        function onRowsRemoved() {
            root.incrementNotificationCount();
        }
    }
    Connections {
        target: root.audioDevices.outputDeviceModel

        function onRowsInserted() {
            root.incrementNotificationCount();
        }
        function onRowsRemoved() {
            root.incrementNotificationCount();
        }
    }
    Connections {
        target: root.cameras
        ignoreUnknownSignals: true

        function onRowsInserted() {
            root.incrementNotificationCount();
        }
        function onRowsRemoved() {
            root.incrementNotificationCount();
        }
    }

    DropDown {
        id: _language

        objectName: "languageDropDown"
        appActive: root.active
        title: dTr("settings", "tr_language")
        subtitle: root._languageName(root.languageSetting ? root.languageSetting.value : "")
        model: _languages
        delegate: CheckItem {
            objectName: "language_" + model.code
            visible: !model.fictional || (!!root.config && root.config.easterEggsEnabled)
            primaryText: model.name
            remoteChecked: !!root.languageSetting && root.languageSetting.value === model.code
            onClicked: root.languageSetting.value = model.code
        }
    }
    SettingSwitch {
        objectName: "ecoSwitch"
        primaryText: dTr("settings", "tr_eco_mode")
        primary: Component {
            Own.Eco {}
        }
        remoteChecked: !!root.streams && root.streams.ecoMode
        write: function (on) {
            root.streams.ecoMode = on;
        }
    }
    SettingSwitch {
        objectName: "darkThemeSwitch"
        primaryText: dTr("settings", "tr_dark_theme")
        setting: root.settings ? root.settings.darkTheme : null
    }
    ListSubheader {
        text: dTr("settings", "tr_devices")
    }
    SettingsDevices {
        settingsApp: root
    }
    ListSubheader {
        text: dTr("settings", "tr_advanced")
    }
    DropDown {
        id: _voiceLevel

        objectName: "voiceLevelDropDown"
        appActive: root.active
        enabled: root.microphoneOpen
        title: dTr("settings", "tr_voice_activation_level")
        subtitle: root.microphoneOpen ? "" : dTr("settings", "tr_activate_microphone")

        ThresholdSliderItem {
            id: _level

            property bool loaded: false

            objectName: "voiceLevelSlider"
            minimumValue: 0
            maximumValue: 1
            inputValue: root.audioDevices.decibel
            onValueChanged: if (loaded && root.vadLevelSetting)
                                root.vadLevelSetting.value = value
            Component.onCompleted: {
                if (root.vadLevelSetting && typeof root.vadLevelSetting.value === "number")
                    value = root.vadLevelSetting.value;
                loaded = true;
            }
        }
    }
    // The level meter costs a timer: only while someone looks at it.
    Binding {
        target: root.audioDevices
        property: "decibelUpdateEnabled"
        value: root.microphoneOpen && _voiceLevel.open
        when: root.ready
    }
    SettingSwitch {
        objectName: "pttSwitch"
        primaryText: dTr("settings", "tr_ptt")
        secondaryText: dTr("settings", "tr_ptt_press_hotkey")
        primary: Component {
            Hardware.Keyboard {}
        }
        setting: root.settings ? root.settings.pushToTalkSetting : null
    }
    SettingSwitch {
        objectName: "muteSwitch"
        primaryText: dTr("settings", "tr_mute")
        enabled: root.hasSpeaker
        remoteChecked: !!root.avManager && !root.avManager.audioOutputOpen
        write: function (on) {
            root.avManager.audioOutputEnabled = !on;
        }
    }
    SettingSwitch {
        objectName: "mirrorSwitch"
        primaryText: dTr("settings", "tr_local_video_flip")
        enabled: root.hasCamera
        setting: root.settings ? root.settings.mirrorLocalVideoSetting : null
    }
    SettingSwitch {
        objectName: "hqVideoSwitch"
        primaryText: dTr("settings", "tr_hq_video")
        enabled: root.hasCamera
        setting: root.settings ? root.settings.hqCameraVideoSetting : null
    }
    SettingSwitch {
        objectName: "leftSidebarSwitch"
        primaryText: dTr("settings", "tr_left_sidebar")
        setting: root.settings ? root.settings.sidebarAnchor : null
        read: function (v) {
            return v === "left";
        }
        write: function (on) {
            root.settings.sidebarAnchor.value = on ? "left" : "right";
        }
    }
    SettingSwitch {
        objectName: "experimentsSwitch"
        primaryText: dTr("settings", "tr_experiments")
        primary: Component {
            Own.Flask {}
        }
        setting: root.settings ? root.settings.experimentalSetting : null
    }
}
