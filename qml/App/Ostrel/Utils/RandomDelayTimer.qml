import QtQuick 2.15

// Debounce of the quality objects: every restart waits a fresh random time of
// 100 to 1,000 ms, so that clients which saw the same change at the same
// moment do not all re-configure their upstreams at once.
Timer {
    id: root

    // Anything with random() in [0, 1); tests hand in a fixed one.
    property QtObject randomSource: QtObject {
        function random() { return Math.random() }
    }

    repeat: false

    function restartWithRandomDelay() {
        interval = Math.floor(randomSource.random() * 901) + 100
        restart()
    }
}
