import QtQuick 2.15
import zediva 1.0

// Frame rate of the screen-share upstream by the pixel count of the shared
// region; the bits per frame share a fixed upstream budget among the frames.
Item {
    id: root

    property bool hqEnabled: true
    // Off, every row sends 60 fps; takes effect at the next run.
    property bool limitFps: true
    property real maxUpstream: hqEnabled ? 1.5 : 0.75
    property rect frameSize: Qt.rect(-1, -1, -1, -1)
    property size maxFrameSize: Qt.size(1920, 1920)
    property int currentFPS: 1
    readonly property int currentBPF: Math.trunc(maxUpstream * 1000000 / currentFPS)
    readonly property int _inputFrameMax: Math.min(maxFrameSize.width * maxFrameSize.height,
                                                   frameSize.width * frameSize.height)
    property int _currentIndex: 0

    // Row i takes the pixel counts below frameSizePreset[i] and at least
    // frameSizePreset[i + 1]: 1920x1440, 1600x1200, 1280x960, 960x720, 640x480.
    readonly property var frameSizePreset: [Infinity, 2764800, 1920000, 1228800, 691200, 307200, 0]
    // The seventh entries belong to no row.
    readonly property var targetFpsPresetHQ: [3, 5, 10, 15, 10, 20, 30]
    readonly property var targetFpsPresetDefault: [2, 3, 5, 5, 5, 10, 15]

    property alias randomSource: _timer.randomSource

    onHqEnabledChanged: updateSettings()
    on_InputFrameMaxChanged: updateSettings()

    function updateSettings() {
        _timer.restartWithRandomDelay()
    }

    function queryQualitySetting() {
        for (var row = 0; row < 6; ++row) {
            if (_inputFrameMax < frameSizePreset[row] && _inputFrameMax >= frameSizePreset[row + 1]) {
                _currentIndex = row
                currentFPS = !limitFps ? 60 : hqEnabled ? targetFpsPresetHQ[row] : targetFpsPresetDefault[row]
                return
            }
        }
    }

    RandomDelayTimer {
        id: _timer
        onTriggered: root.queryQualitySetting()
    }

    NotificationContext {
        name: "screenquality"
        display: true
    }
}
