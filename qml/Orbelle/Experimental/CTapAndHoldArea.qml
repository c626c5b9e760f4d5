import QtQuick 2.15

// Touch: a tap, then (held) a short hover phase, then a long press.
MultiPointTouchArea {
    id: root

    property bool tapAndHoldEnabled: true
    property int hoverTimout: 50
    property int tapTimout: 300
    property bool tapped: false
    property bool tapAndHoldHover: false
    property bool tapAndHoldPressed: false

    function clear() {
        _hover.stop();
        _hold.stop();
        tapped = false;
        tapAndHoldHover = false;
        tapAndHoldPressed = false;
    }

    mouseEnabled: false
    maximumTouchPoints: 1
    onPressed: {
        tapped = true;
        if (tapAndHoldEnabled)
            _hover.start();
    }
    onReleased: {
        var pulse = !tapAndHoldEnabled;
        clear();
        if (pulse) {
            tapAndHoldPressed = true;
            tapAndHoldPressed = false;
        }
    }
    onCanceled: clear()
    onGestureStarted: clear()

    Timer {
        id: _hover

        interval: root.hoverTimout
        onTriggered: {
            root.tapAndHoldHover = true;
            _hold.start();
        }
    }
    Timer {
        id: _hold

        interval: root.tapTimout
        onTriggered: {
            root.tapAndHoldHover = false;
            root.tapAndHoldPressed = true;
        }
    }
}
