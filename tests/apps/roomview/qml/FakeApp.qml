import QtQuick 2.15
import App.Ostrel 1.0
import "../../support/qml"

// What the room view reads of the main window (its id is "app"): the real
// settings and switches, and a stand-in for the audio/video manager.
Item {
    id: root

    // The interface's own settings and switches, as the main window has them.
    property QtObject settings: AppSettings {}
    property QtObject config: AppConfig {
        application: App
        settings: root.settings
        avManager: root.avManager
        stageDevInfoLabel: true
    }
    readonly property QtObject languageSetting: coreSettings.setting("Language")
    readonly property QtObject vadLevelSetting: coreSettings.setting("VoiceActivationLevel")
    readonly property QtObject deployChannel: coreSettings.setting("DeployChannel")
    readonly property QtObject graylogOutputSetting: coreSettings.setting("GraylogOutput")
    readonly property QtObject verboseLoggingSetting: coreSettings.setting("VerboseLog")
    property QtObject currentRoom: null
    property QtObject avManager: FakeAvManager {
        isComplete: true
    }

    function dTr(context, id) {
        return qsTranslate(context, id);
    }

    width: 1280
    height: 800
}
