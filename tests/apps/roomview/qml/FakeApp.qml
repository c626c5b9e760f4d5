import QtQuick 2.15
import App.Ostrel 1.0

// What the room view reads of the main window (its id is "app"): the real
// settings and switches, and what the audio/video manager reports and is
// asked, as plain values.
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
    property QtObject avManager: QtObject {
        property bool audioInputPossible: true
        property bool audioInputEnabled: false
        property bool audioInputOpen: false
        property bool audioInputMuted: false
        property bool audioOutputOpen: true
        property bool audioOutputEnabled: true
        property bool isComplete: true
        property QtObject audioMediaUpstream: null
        property QtObject videoMediaUpstream: null
        property QtObject screenMediaUpstream: null
        property QtObject cameraDeviceModel: null
        property var selectedVideoCameraCaptureDevice: null
        property QtObject screenQuality: QtObject {
            property bool limitFps: false
        }
        property bool videoCameraInputPossible: true
        property bool videoCameraInputEnabled: false
        property bool videoCameraInputOpen: false
        property bool screenInputPossible: true
        property QtObject cameraQuality: QtObject {
            property bool hqEnabled: false
        }
        property bool videoScreenInputEnabled: false
        property QtObject screenCapture: QtObject {
            property rect captureRegion
            property bool pause: false
        }
    }

    function dTr(context, id) {
        return qsTranslate(context, id);
    }

    width: 1280
    height: 800
}
