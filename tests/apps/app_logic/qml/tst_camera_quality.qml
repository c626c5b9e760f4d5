import QtQuick 2.15
import QtTest 1.15
import zediva 1.0
import App.Ostrel.Utils 1.0

// The camera upstream's row by participant count, the size and rate tables,
// the debounce, and what the controller's output does to the encoder values.
TestCase {
    id: tc
    name: "CameraQuality"

    QtObject {
        id: fakeClock
        property real time: 1700000000000
        function now() { return time }
    }
    QtObject {
        id: shortest
        function random() { return 0 }
    }
    QtObject {
        id: fakeUpstream
        property real avgQuality: 0
    }

    Component {
        id: qualityComponent
        CameraQuality {
            clock: fakeClock
            randomSource: shortest
        }
    }

    function create(props) {
        var q = createTemporaryObject(qualityComponent, tc, props || {})
        q.controller.upstream = fakeUpstream
        return q
    }

    function test_startState() {
        var q = create()
        compare([q.currentCodec, q.currentBPF, q.currentFPS, q.currentFrameSize, q._targetBPF],
                [VideoCodec.VP8, -1, 1, Qt.size(-1, -1), -1])
        verify(q.autoAdjustEnabled)
    }

    function test_sizeAndRateByBitsPerFrame_data() {
        return [
            { tag: "-1", bpf: -1, size: Qt.size(0, 0), fps: 0 },
            { tag: "0", bpf: 0, size: Qt.size(128, 96), fps: 5 },
            { tag: "500", bpf: 500, size: Qt.size(128, 96), fps: 5 },
            { tag: "501", bpf: 501, size: Qt.size(256, 192), fps: 15 },
            { tag: "7000", bpf: 7000, size: Qt.size(256, 192), fps: 15 },
            { tag: "7001", bpf: 7001, size: Qt.size(256, 192), fps: 18 },
            { tag: "10000", bpf: 10000, size: Qt.size(256, 192), fps: 18 },
            { tag: "10001", bpf: 10001, size: Qt.size(320, 240), fps: 20 },
            { tag: "15000", bpf: 15000, size: Qt.size(320, 240), fps: 20 },
            { tag: "15001", bpf: 15001, size: Qt.size(448, 336), fps: 22 },
            { tag: "30000", bpf: 30000, size: Qt.size(448, 336), fps: 22 },
            { tag: "30001", bpf: 30001, size: Qt.size(448, 336), fps: 30 }
        ]
    }

    function test_sizeAndRateByBitsPerFrame(data) {
        var q = create()
        compare(q.getFrameSize(data.bpf), data.size)
        compare(q.getFPS(data.bpf), data.fps)
    }

    function test_rows_data() {
        var T = VideoCodec.Theora, V = VideoCodec.VP8
        return [
            { tag: "2", count: 2, codec: V, target: 15000, size: Qt.size(320, 240) },
            { tag: "2 HQ", count: 2, hq: true, codec: V, target: 32000, size: Qt.size(448, 336) },
            { tag: "12", count: 12, codec: V, target: 15000, size: Qt.size(320, 240) },
            { tag: "13", count: 13, codec: V, target: 13000, size: Qt.size(320, 240) },
            { tag: "13 HQ", count: 13, hq: true, codec: V, target: 13000, size: Qt.size(320, 240) },
            { tag: "25", count: 25, codec: V, target: 13000, size: Qt.size(320, 240) },
            { tag: "26", count: 26, codec: T, target: 12000, size: Qt.size(320, 240) },
            { tag: "35", count: 35, codec: T, target: 12000, size: Qt.size(320, 240) },
            { tag: "36", count: 36, codec: T, target: 10000, size: Qt.size(256, 192) },
            { tag: "50", count: 50, codec: T, target: 10000, size: Qt.size(256, 192) },
            { tag: "51", count: 51, codec: T, target: 7000, size: Qt.size(256, 192) },
            { tag: "85", count: 85, codec: T, target: 7000, size: Qt.size(256, 192) },
            { tag: "86", count: 86, codec: T, target: 3000, size: Qt.size(256, 192) },
            { tag: "0", count: 0, codec: V, target: 15000, size: Qt.size(320, 240) },
            { tag: "eco 3", count: 3, eco: true, codec: T, target: 10000, size: Qt.size(256, 192) },
            { tag: "eco 60", count: 60, eco: true, codec: T, target: 7000, size: Qt.size(256, 192) },
            { tag: "VIP 200", count: 200, vip: true, codec: V, target: 15000, size: Qt.size(320, 240) },
            { tag: "VIP 200 HQ", count: 200, vip: true, hq: true, codec: V, target: 32000, size: Qt.size(448, 336) },
            { tag: "VIP 25 (half is 12.5)", count: 25, vip: true, codec: V, target: 15000, size: Qt.size(320, 240) },
            { tag: "VIP wins over eco", count: 3, vip: true, eco: true, codec: V, target: 15000,
              size: Qt.size(320, 240) }
        ]
    }

    function test_rows(data) {
        var q = create({ streamCount: data.count, hqEnabled: !!data.hq, ecoEnabled: !!data.eco,
                         vipEnabled: !!data.vip })
        q.applyTargetSettings()
        compare([q.currentCodec, q._targetBPF, q._targetFrameSize, q.currentFrameSize],
                [data.codec, data.target, data.size, data.size])
        // Bits per frame and rate are the controller's, not the row's.
        compare([q.currentBPF, q.currentFPS], [-1, 1])
        compare(q.controller.targetBitrate, data.target)
    }

    function test_debounceInterval_data() {
        return [
            { tag: "0", random: 0, interval: 100 },
            { tag: "0.5", random: 0.5, interval: 550 },
            { tag: "0.999", random: 0.999, interval: 1000 }
        ]
    }

    function test_debounceInterval(data) {
        var source = Qt.createQmlObject("import QtQuick 2.15; QtObject { function random() { return "
                                        + data.random + " } }", tc)
        var timer = createTemporaryObject(timerComponent, tc, { randomSource: source })
        timer.restartWithRandomDelay()
        compare(timer.interval, data.interval)
        verify(timer.running)
        verify(!timer.repeat)
        source.destroy()
    }

    Component {
        id: timerComponent
        RandomDelayTimer {}
    }

    SignalSpy {
        id: targetSpy
        signalName: "_targetBPFChanged"
    }

    // Only the last of a burst of changes is applied, once, after the delay.
    function test_burstAppliesTheLastCountOnce() {
        var q = create()
        targetSpy.target = q
        targetSpy.clear()
        q.streamCount = 2
        q.streamCount = 30
        q.ecoEnabled = true
        q.streamCount = 60
        compare(q._targetBPF, -1)
        tryCompare(q, "_targetBPF", 7000, 5000)
        wait(200)
        compare(targetSpy.count, 1)
        compare(q.currentCodec, VideoCodec.Theora)
    }

    // The path of a first call: two participants settle, then the first
    // quality report pair lifts the rate from the start values.
    function test_twoParticipantsThenFirstQualitySamples() {
        var q = create()
        q.streamCount = 2
        tryCompare(q, "_targetBPF", 15000, 5000)
        compare(q.currentFrameSize, Qt.size(320, 240))
        compare([q.currentBPF, q.currentFPS], [-1, 1])
        fakeUpstream.avgQuality = 4
        q.updateAvgUpstreamQuality()
        compare([q.currentBPF, q.currentFPS], [-1, 1])
        fakeUpstream.avgQuality = -10
        q.updateAvgUpstreamQuality()
        compare([q.currentBPF, q.currentFPS], [15000, 20])
        compare(q.currentFrameSize, Qt.size(320, 240))
    }

    SignalSpy {
        id: hqSpy
        signalName: "wantDisableHQMode"
    }

    // A change while more than five incidents are recorded asks HQ off before
    // the new value reaches the encoder; without HQ, or without a change,
    // nothing is asked.
    function test_unstableUpstreamAsksHqOff_data() {
        return [
            { tag: "HQ", hq: true, emitted: 1 },
            { tag: "no HQ", hq: false, emitted: 0 }
        ]
    }

    function test_unstableUpstreamAsksHqOff(data) {
        var q = create({ streamCount: 2, hqEnabled: data.hq })
        q.applyTargetSettings()
        var seenBpf = []
        q.wantDisableHQMode.connect(function () { seenBpf.push(q.currentBPF) })
        hqSpy.target = q
        hqSpy.clear()
        var c = q.controller
        var t0 = fakeClock.time
        // A minor decrease holds off the major one, so two major medians
        // within 3000 ms pile up six incidents before a decrease may happen.
        c.processMedianValue(25)
        var before = q.currentBPF
        fakeClock.time = t0 + 1000
        c.processMedianValue(200)
        compare(q.currentBPF, before)
        fakeClock.time = t0 + 3001
        c.processMedianValue(200)
        compare(c.incidents.length, 6)
        compare(q.currentBPF, 2500)
        compare(hqSpy.count, data.emitted)
        if (data.emitted)
            compare(seenBpf, [before])

        // On the floor already: no change, so nothing more is asked.
        fakeClock.time = t0 + 3500
        c.processMedianValue(1500)
        compare(q.currentBPF, 2500)
        compare(hqSpy.count, data.emitted)
    }

    function test_autoAdjustOffPassesTheTarget() {
        var q = create({ streamCount: 30 })
        q.applyTargetSettings()
        q.autoAdjustEnabled = false
        q.updateAvgUpstreamQuality()
        compare([q.currentBPF, q.currentFPS], [12000, 20])
    }
}
