import QtQuick 2.15
import QtTest 1.15
import App.Ostrel.Utils 1.0

// The screen share's frame rate by shared area, and its bits per frame from
// the upstream budget.
TestCase {
    id: tc
    name: "ScreenQuality"

    QtObject {
        id: shortest
        function random() { return 0 }
    }
    Component {
        id: qualityComponent
        ScreenQuality {
            randomSource: shortest
        }
    }

    function test_startState() {
        var q = createTemporaryObject(qualityComponent, tc)
        compare([q.currentFPS, q.currentBPF, q._inputFrameMax], [1, 1500000, 1])
        compare(q.maxFrameSize, Qt.size(1920, 1920))
    }

    function test_rateByArea_data() {
        return [
            { tag: "1920x1080 HQ", w: 1920, h: 1080, hq: true, row: 1, fps: 5, bpf: 300000 },
            { tag: "1920x1080", w: 1920, h: 1080, hq: false, row: 1, fps: 3, bpf: 250000 },
            { tag: "beyond 1920x1920 HQ", w: 4000, h: 2000, hq: true, row: 0, fps: 3, bpf: 500000 },
            { tag: "beyond 1920x1920", w: 4000, h: 2000, hq: false, row: 0, fps: 2, bpf: 375000 },
            { tag: "1920x1440 HQ", w: 1920, h: 1440, hq: true, row: 0, fps: 3, bpf: 500000 },
            { tag: "1600x1200 HQ", w: 1600, h: 1200, hq: true, row: 1, fps: 5, bpf: 300000 },
            { tag: "1599x1200 HQ", w: 1599, h: 1200, hq: true, row: 2, fps: 10, bpf: 150000 },
            { tag: "1280x960", w: 1280, h: 960, hq: false, row: 2, fps: 5, bpf: 150000 },
            { tag: "960x720 HQ", w: 960, h: 720, hq: true, row: 3, fps: 15, bpf: 100000 },
            { tag: "960x720", w: 960, h: 720, hq: false, row: 3, fps: 5, bpf: 150000 },
            { tag: "640x480 HQ", w: 640, h: 480, hq: true, row: 4, fps: 10, bpf: 150000 },
            { tag: "640x480", w: 640, h: 480, hq: false, row: 4, fps: 5, bpf: 150000 },
            { tag: "639x480 HQ", w: 639, h: 480, hq: true, row: 5, fps: 20, bpf: 75000 },
            { tag: "639x480", w: 639, h: 480, hq: false, row: 5, fps: 10, bpf: 75000 }
        ]
    }

    function test_rateByArea(data) {
        var q = createTemporaryObject(qualityComponent, tc)
        q.hqEnabled = data.hq
        q.frameSize = Qt.rect(0, 0, data.w, data.h)
        tryCompare(q, "currentFPS", data.fps, 5000)
        compare(q._currentIndex, data.row)
        compare(q.currentBPF, data.bpf)
    }

    function test_initialRegionCountsAsOnePixel() {
        var q = createTemporaryObject(qualityComponent, tc)
        q.hqEnabled = false
        tryCompare(q, "currentFPS", 10, 5000)
        compare(q._currentIndex, 5)
    }

    // Without the limit every row sends 60 fps, from the next run on.
    function test_unlimitedRateAtTheNextRun() {
        var q = createTemporaryObject(qualityComponent, tc)
        q.frameSize = Qt.rect(0, 0, 1920, 1080)
        tryCompare(q, "currentFPS", 5, 5000)
        q.limitFps = false
        wait(300)
        compare(q.currentFPS, 5)
        q.hqEnabled = false
        tryCompare(q, "currentFPS", 60, 5000)
        compare(q.currentBPF, 12500)
        q.hqEnabled = true
        tryCompare(q, "currentBPF", 25000, 5000)
    }

    function test_budgetFollowsHqAtOnce() {
        var q = createTemporaryObject(qualityComponent, tc)
        q.frameSize = Qt.rect(0, 0, 1920, 1080)
        tryCompare(q, "currentFPS", 5, 5000)
        q.hqEnabled = false
        // The budget halves before the new rate arrives.
        compare(q.currentBPF, 150000)
        tryCompare(q, "currentFPS", 3, 5000)
        compare(q.currentBPF, 250000)
    }
}
