import QtQuick 2.15

// What the room view reads of the main window (its id is "app"): switches,
// settings and the audio/video manager's share intent, as plain values.
Item {
    property QtObject config: QtObject {
        property bool debugVideo: false
        property bool stageDevInfoLabel: true
        property bool screenshareAntiMirror: false
        property string avatarProvider: ""
    }
    property QtObject settings: QtObject {
        property QtObject mirrorLocalVideoSetting: QtObject {
            property var value: false
        }
        property QtObject captureRegionSetting: QtObject {
            property var value
        }
    }
    property QtObject avManager: QtObject {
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
