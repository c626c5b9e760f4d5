import QtQuick 2.15
import QtTest 1.15
import App.Ostrel.Utils 1.0

// The camera's bits-per-frame controller driven by quality medians at chosen
// times, and its sample window.
TestCase {
    id: tc
    name: "UpstreamQuality"

    // Any epoch value works; a realistic one keeps "-1 = never" apart from
    // real stamps.
    readonly property real t0: 1700000000000

    QtObject {
        id: fakeClock
        property real time: 0
        function now() { return time }
    }

    Component {
        id: controllerComponent
        UpstreamQuality {
            enabled: true
            clock: fakeClock
            upstream: null
        }
    }

    // The window's medians, with the median step replaced.
    Component {
        id: recordingComponent
        UpstreamQuality {
            property var medians: []
            enabled: true
            clock: fakeClock
            upstream: null
            function processMedianValue(median) { medians = medians.concat([median]) }
        }
    }

    QtObject {
        id: fakeUpstream
        property real avgQuality: 0
    }

    // steps: [ms after t0, median]; trace: currentBPF after each step.
    function test_controller_data() {
        return [
            { tag: "quiet median raises by 500 x 10 up to the target", target: 15000,
              steps: [[0, 0]], trace: [15000], multiplier: 10 },
            { tag: "increases are 5000 ms apart at least", target: 100000,
              steps: [[0, 0], [4999, 0], [5000, 0]], trace: [15000, 15000, 20000], multiplier: 10 },
            { tag: "recovery sample holds increases for 3000 ms", target: 100000,
              steps: [[0, 15], [2999, 0], [3000, 0]], trace: [10000, 10000, 15000], multiplier: 10 },
            { tag: "median of magnitude 10 is no recovery", target: 100000,
              steps: [[0, -10]], trace: [15000], multiplier: 10 },
            { tag: "negative median beyond 10 is a recovery", target: 100000,
              steps: [[0, -11]], trace: [10000], multiplier: 10 },
            { tag: "minor incident lowers by 250 x multiplier once per 3000 ms", target: 100000,
              steps: [[0, 25], [3000, 25], [3001, 25]], trace: [7500, 7500, 5000], multiplier: 10, incidents: 2 },
            { tag: "increase waits more than 3000 ms after a minor decrease", target: 100000,
              steps: [[0, 25], [3000, 0], [3001, 0]], trace: [7500, 7500, 12500], multiplier: 10, incidents: 0 },
            { tag: "major incident after an increase lands on the floor and divides the multiplier by 8",
              target: 100000, steps: [[0, 0], [100, 200]], trace: [15000, 2500], multiplier: 1.25, incidents: 3 },
            { tag: "increase waits more than 5000 ms after a major decrease", target: 100000,
              steps: [[0, 200], [5000, 0], [5001, 0]], trace: [2500, 2500, 3125], multiplier: 1.25 },
            { tag: "major decreases are more than 5000 ms apart", target: 100000, multiplierAtStart: 0.5,
              steps: [[0, 200], [3001, 200], [5000, 200], [5001, 200]], trace: [9000, 9000, 9000, 8000],
              multiplier: 0.5 },
            { tag: "a second major decrease keeps the multiplier", target: 100000,
              steps: [[0, 0], [100, 200], [5200, 200]], trace: [15000, 2500, 2500], multiplier: 1.25 },
            { tag: "multiplier never below 0.5", target: 100000,
              steps: [[0, 0], [100, 200], [5200, 200], [10300, 0], [10400, 200]],
              trace: [15000, 2500, 2500, 3125, 2500], multiplier: 0.5 },
            { tag: "fifth increase in a row doubles the multiplier first", target: 100000,
              steps: [[0, 200], [5001, 0], [10001, 0], [15001, 0], [20001, 0], [25001, 0]],
              trace: [2500, 3125, 3750, 4375, 5000, 6250], multiplier: 2.5 },
            { tag: "doubling stops at 10", target: 1000000,
              steps: [[0, 0], [5000, 0], [10000, 0], [15000, 0], [20000, 0]],
              trace: [15000, 20000, 25000, 30000, 35000], multiplier: 10 },
            { tag: "catastrophic median takes the floor and then increases in the same step", target: 15000,
              steps: [[0, 1200]], trace: [7500], multiplier: 10 },
            { tag: "catastrophic increase is clamped to the target", target: 4000,
              steps: [[0, 1000]], trace: [4000], multiplier: 10 },
            { tag: "catastrophic median with an incident recorded stays on the floor", target: 15000,
              steps: [[0, 25], [100, 1200]], trace: [7500, 2500], multiplier: 10, incidents: 1 },
            { tag: "target below the floor wins", target: -1,
              steps: [[0, 0], [5000, 1200]], trace: [-1, -1], multiplier: 10 },
            { tag: "fractional steps are truncated", target: 100000, multiplierAtStart: 0.625,
              steps: [[0, 25]], trace: [9843], multiplier: 0.625 },
            { tag: "incidents older than 3000 ms expire", target: 100000,
              steps: [[0, 200], [3000, 25], [3001, 25]], trace: [2500, 2500, 2500], multiplier: 1.25, incidents: 2 }
        ]
    }

    function test_controller(data) {
        var c = createTemporaryObject(controllerComponent, tc, { targetBitrate: data.target })
        if (data.multiplierAtStart !== undefined)
            c.bitrateMultiplier = data.multiplierAtStart
        var trace = []
        data.steps.forEach(function (step) {
            fakeClock.time = t0 + step[0]
            c.processMedianValue(step[1])
            trace.push(c.currentBPF)
        })
        compare(trace, data.trace)
        compare(c.bitrateMultiplier, data.multiplier)
        if (data.incidents !== undefined)
            compare(c.incidents.length, data.incidents)
    }

    // Six incidents only when the second major median comes before the first
    // three expire.
    function test_twoMajorMediansWithin3000msRecordSix() {
        var c = createTemporaryObject(controllerComponent, tc, { targetBitrate: 100000 })
        fakeClock.time = t0
        c.processMedianValue(200)
        fakeClock.time = t0 + 3000
        c.processMedianValue(150)
        compare(c.incidents.length, 6)
        fakeClock.time = t0 + 6001
        c.processMedianValue(150)
        compare(c.incidents.length, 3)
    }

    function test_sampleWindow_data() {
        return [
            { tag: "first decision at the second sample", samples: [4, 8], medians: [6] },
            { tag: "odd counts wait", samples: [5, 30, 40, 10], medians: [17.5, 20] },
            { tag: "numeric order", samples: [100, 20, 3, 4], medians: [60, 12] },
            { tag: "window of six in arrival order", samples: [1, 2, 3, 4, 5, 6, 7, 100],
              medians: [1.5, 2.5, 3.5, 4.5, 5.5], window: [3, 4, 5, 6, 7, 100] }
        ]
    }

    function test_sampleWindow(data) {
        var c = createTemporaryObject(recordingComponent, tc)
        data.samples.forEach(function (s) { c.processAvgLineQualityInput(s) })
        compare(c.medians, data.medians)
        if (data.window)
            compare(c.avgArray, data.window)
    }

    function test_samplesComeFromTheUpstream() {
        var c = createTemporaryObject(controllerComponent, tc, { targetBitrate: 15000, upstream: fakeUpstream })
        fakeClock.time = t0
        fakeUpstream.avgQuality = 3
        c.processAvgQuality()
        compare(c.currentBPF, 10000)
        fakeUpstream.avgQuality = -4
        c.processAvgQuality()
        compare(c.avgArray, [3, -4])
        compare(c.currentBPF, 15000)
    }

    function test_disabledFollowsTheTarget() {
        var c = createTemporaryObject(controllerComponent, tc, { targetBitrate: 13000, upstream: fakeUpstream })
        c.enabled = false
        fakeUpstream.avgQuality = 5000
        c.processAvgQuality()
        compare(c.currentBPF, 13000)
        compare(c.avgArray, [])
    }
}
