import QtQuick 2.15

// What the room view reads of the main window (its id is "app"): switches,
// settings and what the audio/video manager reports and is asked, as plain
// values.
Item {
    property QtObject config: QtObject {
        property bool debugVideo: false
        property bool stageDevInfoLabel: true
        property bool screenshareAntiMirror: false
        property string avatarProvider: ""
        property var userShortcuts: ({
                                         "audio_toggle": "Ctrl+A",
                                         "video_toggle": "Ctrl+Alt+C"
                                     })
    }
    property QtObject currentRoom: null
    property QtObject settings: QtObject {
        property QtObject mirrorLocalVideoSetting: QtObject {
            property var value: false
        }
        property QtObject captureRegionSetting: QtObject {
            property var value
        }
    }
    property QtObject avManager: QtObject {
        property bool audioInputPossible: true
        property bool audioInputEnabled: false
        property bool audioInputOpen: false
        property bool audioInputMuted: false
        property bool audioOutputOpen: true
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
