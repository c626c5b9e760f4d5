import QtQuick 2.15
import QtQml 2.15
import App.Ostrel.Components.Window 1.0

// The region selection window, present while the share button is on. It
// turns the user's screen sharing on and off and feeds the capture its region.
Loader {
    id: root

    // videoScreenInputEnabled and the screen capture (captureRegion, pause).
    required property QtObject avManager
    // The remembered window geometry (a rectangle in `value`).
    required property QtObject captureRegionSetting
    property size initialWindowSize: Qt.size(0.4, 0.4)

    active: false
    visible: false
    sourceComponent: CaptureRegionPopout {
        id: _window

        property bool setupComplete: false
        property bool userFrozen: false
        readonly property bool moving: dragging || resizing
        readonly property QtObject screenCapture: root.avManager ? root.avManager.screenCapture : null

        // Centred on the primary screen, counting its place in the virtual
        // desktop: without it the window lands on another monitor.
        function resetGeometry() {
            var screen = Qt.application.screens[0];
            width = screen.width * root.initialWindowSize.width;
            height = screen.height * root.initialWindowSize.height;
            x = screen.virtualX + (screen.width - width) / 2;
            y = screen.virtualY + (screen.height - height) / 2;
        }

        function saveGeometry() {
            if (setupComplete)
                root.captureRegionSetting.value = Qt.rect(x, y, width, height);
        }

        function fitsScreens() {
            return orbelleUtils.virtualScreenContainsGeometry(Qt.rect(x, y, width, height));
        }

        width: 320
        height: 240
        visible: true
        captureStarted: root.avManager.videoScreenInputEnabled
        Component.onCompleted: {
            var saved = root.captureRegionSetting.value;
            if (saved && saved.width > 0 && saved.height > 0 && orbelleUtils.virtualScreenContainsGeometry(saved)) {
                width = saved.width;
                height = saved.height;
                x = saved.x;
                y = saved.y;
            } else {
                resetGeometry();
            }
            setupComplete = true;
            saveGeometry();
        }
        onXChanged: saveGeometry()
        onYChanged: saveGeometry()
        onWidthChanged: saveGeometry()
        onHeightChanged: saveGeometry()
        Component.onDestruction: root.avManager.videoScreenInputEnabled = false

        // A region that moves is captured half here, half there: hold the
        // picture until the move ends.
        onMovingChanged: {
            if (captureStarted)
                capturePaused = moving || userFrozen;
        }
        onCaptureClicked: root.avManager.videoScreenInputEnabled = true
        onPauseClicked: {
            userFrozen = !userFrozen;
            capturePaused = userFrozen;
        }
        onStopClicked: {
            capturePaused = false;
            editMode = false;
            close();
        }
        onClosing: {
            root.avManager.videoScreenInputEnabled = false;
            // Not from inside the window's own signal: the loader deletes it.
            Qt.callLater(function () {
                root.active = false;
            });
        }

        Binding {
            target: _window.screenCapture
            when: _window.screenCapture !== null
            restoreMode: Binding.RestoreNone
            property: "captureRegion"
            value: _window.insideGeometry
        }
        Binding {
            target: _window.screenCapture
            when: _window.screenCapture !== null
            restoreMode: Binding.RestoreNone
            property: "pause"
            value: _window.capturePaused || _window.backgroundVisible
        }
        Connections {
            target: Qt.application

            function onScreensChanged() {
                if (_window.setupComplete && !_window.fitsScreens())
                    _window.resetGeometry();
            }
        }
    }
}
