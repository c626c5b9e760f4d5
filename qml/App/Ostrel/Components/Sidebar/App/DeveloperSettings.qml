import QtQuick 2.15
import Orbelle.Components.Sidebar.App.Prefabs 1.0

// Switches for developers; some are not translated on purpose.
ColumnSidebarApp {
    id: root

    property QtObject config: app.config
    property QtObject settings: app.settings
    property QtObject avManager: app.avManager

    SettingSwitch {
        objectName: "debugVideoSwitch"
        primaryText: dTr("dev", "tr_debug_video")
        remoteChecked: root.config.debugVideo
        write: function (on) {
            root.config.debugVideo = on;
        }
    }
    SettingSwitch {
        objectName: "robohashSwitch"
        primaryText: dTr("dev", "tr_robohash_avatars")
        setting: root.settings.robohashAvatars
    }
    SettingSwitch {
        primaryText: "Screenshare anti-mirror"
        remoteChecked: root.config.screenshareAntiMirror
        write: function (on) {
            root.config.screenshareAntiMirror = on;
        }
    }
    SettingSwitch {
        primaryText: "Limit screenshare FPS"
        enabled: !!root.avManager
        remoteChecked: !!root.avManager && root.avManager.screenQuality.limitFps
        write: function (on) {
            root.avManager.screenQuality.limitFps = on;
        }
    }
    SettingSwitch {
        primaryText: "Stage dev info label"
        remoteChecked: root.config.stageDevInfoLabel
        write: function (on) {
            root.config.stageDevInfoLabel = on;
        }
    }
}
