import QtQuick 2.15

// What the interface reads of the audio/video manager and asks of it, as
// plain values a test sets: every device possible, nothing open or sending,
// the speakers on. Tests put it into other states by assignment.
QtObject {
    property bool isComplete: false

    property bool audioInputPossible: true
    property bool audioInputEnabled: false
    property bool audioInputOpen: false
    property bool audioInputMuted: false
    property bool audioOutputOpen: true
    property bool audioOutputEnabled: true

    property QtObject audioMediaUpstream: null
    property QtObject videoMediaUpstream: null
    property QtObject screenMediaUpstream: null

    property bool videoCameraInputPossible: true
    property bool videoCameraInputEnabled: false
    property bool videoCameraInputOpen: false
    property QtObject cameraDeviceModel: null
    property var selectedVideoCameraCaptureDevice: null
    property QtObject cameraQuality: QtObject {
        property bool hqEnabled: false
    }

    property bool screenInputPossible: true
    property bool videoScreenInputEnabled: false
    property QtObject screenQuality: QtObject {
        property bool limitFps: false
    }
    property QtObject screenCapture: QtObject {
        property rect captureRegion
        property bool pause: false
    }
}
