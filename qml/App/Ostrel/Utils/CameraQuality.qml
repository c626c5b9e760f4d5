import QtQuick 2.15
import zediva 1.0

// Codec, target bits per frame and frame size of the camera upstream, chosen
// by the number of participants, and the bits per frame and frame rate that
// the embedded controller settles on below that target.
Item {
    id: root

    property int streamCount: 0
    property bool hqEnabled: false
    property bool ecoEnabled: false
    property bool vipEnabled: false
    property alias autoAdjustEnabled: _controller.enabled

    property int currentCodec: VideoCodec.VP8
    property int currentBPF: -1
    property int currentFPS: 1
    property size currentFrameSize: Qt.size(-1, -1)
    property int _targetBPF: -1
    property size _targetFrameSize: Qt.size(-1, -1)

    // One column each, with a leading sentinel: row k takes the counts above
    // streamCountPreset[k - 1] up to streamCountPreset[k].
    readonly property var streamCountPreset: [-1, 12, 25, 35, 50, 85, Infinity]
    readonly property var codecPreset: [-1, VideoCodec.VP8, VideoCodec.VP8, VideoCodec.Theora, VideoCodec.Theora,
        VideoCodec.Theora, VideoCodec.Theora]
    readonly property var targetBpfPreset: [-1, hqEnabled ? 32 : 15, 13, 12, 10, 7, 3]

    property alias clock: _controller.clock
    property alias randomSource: _timer.randomSource
    property alias controller: _controller

    signal wantDisableHQMode()

    onStreamCountChanged: updateSettings()
    onHqEnabledChanged: updateSettings()
    onEcoEnabledChanged: updateSettings()
    onVipEnabledChanged: updateSettings()

    function updateSettings() {
        _timer.restartWithRandomDelay()
    }

    function updateAvgUpstreamQuality() {
        _controller.processAvgQuality()
    }

    function applyTargetSettings() {
        var count = streamCount
        // A VIP is seen by everyone, so it always sends the best row; eco mode
        // sends as if the room were large.
        if (vipEnabled)
            count = Math.min(count / 2, 12)
        else if (ecoEnabled)
            count = Math.max(streamCount, 50)
        for (var row = 1; row < streamCountPreset.length; ++row) {
            if (count > streamCountPreset[row - 1] && count <= streamCountPreset[row])
                break
        }
        currentCodec = codecPreset[row]
        _targetBPF = targetBpfPreset[row] * 1000
        _targetFrameSize = getFrameSize(_targetBPF)
        currentFrameSize = _targetFrameSize
    }

    function getFrameSize(bpf) {
        if (bpf < 0)
            return Qt.size(0, 0)
        var width = bpf <= 500 ? 128 : bpf <= 10000 ? 256 : bpf <= 15000 ? 320 : 448
        return Qt.size(width, width * 0.75)
    }

    function getFPS(bpf) {
        if (bpf < 0)
            return 0
        if (bpf <= 500)
            return 5
        if (bpf <= 7000)
            return 15
        if (bpf <= 10000)
            return 18
        if (bpf <= 15000)
            return 20
        if (bpf <= 30000)
            return 22
        return 30
    }

    RandomDelayTimer {
        id: _timer
        onTriggered: root.applyTargetSettings()
    }

    UpstreamQuality {
        id: _controller
        enabled: true
        targetBitrate: root._targetBPF
        // The frame size stays the row's: only bits per frame and frame rate
        // follow the measured quality.
        onCurrentBPFChanged: {
            if (root.hqEnabled && incidents.length > 5)
                root.wantDisableHQMode()
            root.currentBPF = currentBPF
            root.currentFPS = root.getFPS(root.currentBPF)
        }
    }

    NotificationContext {
        name: "cameraquality"
        display: true
    }
}
