import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Components.ListView.Items.Prefabs 1.0
import Orbelle.Components.Sidebar.App.Prefabs 1.0

// Settings that are not for everyone yet.
ColumnSidebarApp {
    id: root

    property QtObject settings: app.settings
    property QtObject deployChannel: app.deployChannel
    property QtObject verboseLoggingSetting: app.verboseLoggingSetting
    property QtObject graylogOutputSetting: app.graylogOutputSetting

    SettingSwitch {
        objectName: "betaSwitch"
        primaryText: dTr("settings", "tr_recv_beta_updates")
        setting: root.deployChannel
        read: function (v) {
            return v !== "stable";
        }
        write: function (on) {
            root.deployChannel.value = on ? "beta" : "stable";
        }
    }
    SettingSwitch {
        primaryText: dTr("settings", "tr_hq_screenshare")
        setting: root.settings.hqScreenVideoSetting
    }
    DropDown {
        objectName: "paletteDropDown"
        appActive: root.active
        title: dTr("settings", "tr_set_color_palette")
        subtitle: Theme.paletteTheme
        model: Theme.palette ? Theme.palette.themes : []
        delegate: CheckItem {
            primaryText: modelData.name
            remoteChecked: root.settings.colorPaletteSetting.value === modelData.name
            onClicked: root.settings.colorPaletteSetting.value = modelData.name
            secondary: Component {
                B.CRectangle {
                    width: units.dp(15)
                    height: units.dp(25)
                    radius: units.dp(3)
                    color: Theme.getColor(modelData.primary, Theme.darkTheme ? "700" : "400")
                    border.width: units.dp(1)
                    border.color: Theme.darkTheme ? Qt.darker(color, 1.3) : color
                }
            }
        }
    }
    ListSubheader {
        text: dTr("settings", "tr_logging")
    }
    SettingSwitch {
        primaryText: dTr("settings", "tr_verbose_logs")
        setting: root.verboseLoggingSetting
    }
    SettingSwitch {
        primaryText: dTr("settings", "tr_send_reports")
        setting: root.graylogOutputSetting
    }
    ListSubheader {
        text: dTr("settings", "tr_initial_state")
    }
    SettingSwitch {
        primaryText: dTr("settings", "tr_auto_activate_mic")
        setting: root.settings.autoActivateMic
    }
    SettingSwitch {
        primaryText: dTr("settings", "tr_auto_activate_cam")
        setting: root.settings.autoActivateCam
    }
}
