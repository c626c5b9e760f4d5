import QtQuick 2.15

// Moves the camera's bits per frame between a floor and the target from the
// relay's measure of upstream quality: a median over the last samples, with
// decreases on incidents and increases after quiet periods, in steps whose
// size adapts. Its state survives a change of upstream.
QtObject {
    id: root

    property bool enabled: false
    property int targetBitrate: 0
    property int currentBPF: 10000
    property int minBitrate: 2500
    property real maxBitrateMultiplier: 10
    property real minBitrateMultiplier: 0.5
    property real bitrateMultiplier: maxBitrateMultiplier
    property int noIncidentMod: 500
    property int largeIncidentMod: -1000
    property int catastrophicIncidentMedianValue: 1000
    property int majorIncidentMedianValue: 150
    property int minorIncidentMedianValue: 20

    property var avgArray: []
    property var incidents: []
    // Wall-clock milliseconds; -1 is never.
    property real lastRecovery: -1
    property real lastIncTime: -1
    property real largeIncidentTime: -1
    property real minorIncidentTime: -1
    property int goodIncsInARow: 0
    property int lastAction: 1

    // Where samples come from: the current camera upstream.
    property QtObject upstream: streamManager.upstream
    // Anything with now() in epoch milliseconds; tests hand in their own.
    property QtObject clock: QtObject {
        function now() { return Date.now() }
    }

    function processAvgQuality() {
        if (!enabled) {
            currentBPF = targetBitrate
            return
        }
        if (upstream)
            processAvgLineQualityInput(upstream.avgQuality)
    }

    // The window fills to six; until then only even counts give a median,
    // so the first decision waits for a second sample.
    function processAvgLineQualityInput(avg) {
        var window = avgArray.concat([avg])
        while (window.length >= 7)
            window.shift()
        avgArray = window
        if (window.length % 2 === 1)
            return
        var sorted = window.slice().sort(function (a, b) { return a - b })
        var n = sorted.length
        processMedianValue((sorted[n / 2 - 1] + sorted[n / 2]) / 2)
    }

    function processMedianValue(median) {
        var now = clock.now()
        incidents = incidents.filter(function (t) { return now - t <= 3000 })

        if (median >= catastrophicIncidentMedianValue) {
            goodIncsInARow = 0
            currentBPF = minBitrate
        } else if (median >= majorIncidentMedianValue) {
            incidents = incidents.concat([now, now, now])
        } else if (median >= minorIncidentMedianValue) {
            incidents = incidents.concat([now])
        } else if (Math.abs(median) > 10) {
            lastRecovery = now
        }

        if (incidents.length >= 3) {
            if (!_within(largeIncidentTime, now, 5000) && !_within(minorIncidentTime, now, 3000)) {
                largeIncidentTime = now
                // The step uses the multiplier before this decrease shrinks it.
                changeBitrate(largeIncidentMod * bitrateMultiplier * 2)
                if (lastAction > 0) {
                    lastAction = -1
                    bitrateMultiplier = Math.max(bitrateMultiplier / 8, minBitrateMultiplier)
                }
                goodIncsInARow = 0
            }
            return
        }
        if (incidents.length > 0) {
            if (!_within(minorIncidentTime, now, 3000)) {
                changeBitrate(-noIncidentMod * bitrateMultiplier * 0.5)
                minorIncidentTime = now
                goodIncsInARow = 0
            }
            return
        }
        if (timeToInc(now)) {
            if (goodIncsInARow > 3) {
                bitrateMultiplier = Math.min(bitrateMultiplier * 2, maxBitrateMultiplier)
                goodIncsInARow = 0
            }
            lastIncTime = now
            changeBitrate(noIncidentMod * bitrateMultiplier)
            lastAction = 1
            goodIncsInARow++
        }
    }

    // An increase waits a full 5 s after the last one and 3 s after a
    // recovery; after a decrease it waits strictly longer than 3 or 5 s.
    function timeToInc(now) {
        if (now === undefined)
            now = clock.now()
        if (lastIncTime !== -1 && now - lastIncTime < 5000)
            return false
        if (lastRecovery !== -1 && now - lastRecovery < 3000)
            return false
        return !_within(minorIncidentTime, now, 3000) && !_within(largeIncidentTime, now, 5000)
    }

    // The floor first and the ceiling last, so a target below the floor wins.
    function changeBitrate(by) {
        currentBPF = Math.trunc(Math.min(Math.max(currentBPF + by, minBitrate), targetBitrate))
    }

    function _within(stamp, now, window) {
        return stamp !== -1 && now - stamp <= window
    }
}
