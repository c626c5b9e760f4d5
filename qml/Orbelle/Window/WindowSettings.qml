import QtQml 2.15

// Geometry and state of a window; -1 means not set yet.
QtObject {
    property string title: ""
    property int modality: Qt.NonModal
    property string screenName: ""
    property real screenDevicePixelRatio: 1
    property int visibility: -1
    property real width: -1
    property real height: -1
    property real x: -1
    property real y: -1
}
