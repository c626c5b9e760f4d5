import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import Orbelle.Base 1.0
import App.Ostrel.Components.Media.Screenshare 1.0
import App.Ostrel.Components.Experiments 1.0

// The region selection window with a stand-in for the audio/video manager's
// share intent and screen capture, and its drawing layer.
FakeApp {
    id: app

    // A plain value here, so that a test can clear it.
    property QtObject captureRegionSetting: QtObject {
        property var value
    }

    RegionSelect {
        id: region

        avManager: app.avManager
        captureRegionSetting: app.captureRegionSetting
    }

    Component {
        id: overlayComponent

        DrawOverlay {
            width: 200
            height: 150
        }
    }

    TestCase {
        name: "RegionSelect"
        when: windowShown

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
            app.captureRegionSetting.value = undefined;
            app.avManager.videoScreenInputEnabled = false;
        }
        function cleanup() {
            region.active = false;
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        function open() {
            region.active = true;
            var w = region.item;
            verify(w);
            tryCompare(w, "visible", true);
            return w;
        }

        function startCapture(w) {
            var start = findChild(w.contentItem, "startButton");
            verify(start);
            mouseClick(start);
            compare(app.avManager.videoScreenInputEnabled, true);
            compare(w.captureStarted, true);
            tryCompare(w, "backgroundVisible", false);
        }

        function test_geometryFromSettingOrReset_data() {
            var s = Qt.application.screens[0];
            var w = Math.floor(s.width * 0.4);
            var h = Math.floor(s.height * 0.4);
            return [{
                    "tag": "nothing saved",
                    "saved": undefined,
                    "expect": Qt.rect(s.virtualX + (s.width - w) / 2, s.virtualY + (s.height - h) / 2, w, h)
                }, {
                    "tag": "saved inside",
                    "saved": Qt.rect(20, 30, 320, 200),
                    "expect": Qt.rect(20, 30, 320, 200)
                }, {
                    "tag": "saved partly outside",
                    "saved": Qt.rect(s.virtualX + s.width - 100, 30, 320, 200),
                    "expect": Qt.rect(s.virtualX + (s.width - w) / 2, s.virtualY + (s.height - h) / 2, w, h)
                }];
        }
        function test_geometryFromSettingOrReset(data) {
            app.captureRegionSetting.value = data.saved;
            var w = open();
            // Sizes stay even for the encoder, so allow the lowest bit.
            verify(Math.abs(w.width - data.expect.width) <= 1, "width " + w.width);
            verify(Math.abs(w.height - data.expect.height) <= 1, "height " + w.height);
            verify(Math.abs(w.x - data.expect.x) <= 1, "x " + w.x);
            verify(Math.abs(w.y - data.expect.y) <= 1, "y " + w.y);
            // From here on the setting follows the window.
            w.x = w.x + 6;
            tryVerify(function () {
                return app.captureRegionSetting.value.x === w.x;
            });
            compare(app.captureRegionSetting.value.width, w.width);
        }

        function test_startFeedsTheCapture() {
            var w = open();
            compare(w.captureStarted, false);
            compare(app.avManager.screenCapture.pause, true, "nothing is captured before the start");
            compare(w.inputCutoutEnabled, false);
            startCapture(w);
            compare(app.avManager.screenCapture.pause, false);
            compare(w.captureLive, true);
            compare(w.inputCutoutEnabled, true, "clicks pass through the live region");
            compare(app.avManager.screenCapture.captureRegion, w.insideGeometry);
            compare(w.insideGeometry, Qt.rect(w.x + w.borderSize, w.y + w.titlebarHeight + w.borderSize,
                                              w.width - 2 * w.borderSize,
                                              w.height - w.titlebarHeight - 2 * w.borderSize));
            w.editMode = true;
            compare(w.inputCutoutEnabled, false, "drawing needs the clicks");
        }

        function test_moveFreezesAndResumes_data() {
            return [{
                    "tag": "drag",
                    "resize": false
                }, {
                    "tag": "resize",
                    "resize": true
                }];
        }
        function test_moveFreezesAndResumes(data) {
            var w = open();
            startCapture(w);
            if (data.resize)
                w.startResize(Qt.point(w.width - 1, w.height - 1), 10);
            else
                w.startDrag(Qt.point(w.width / 2, 10));
            compare(w.capturePaused, true);
            compare(app.avManager.screenCapture.pause, true);
            compare(w.inputCutoutEnabled, false);
            w.stopDrag();
            compare(w.capturePaused, false);
            tryCompare(app.avManager.screenCapture, "pause", false);
        }

        function test_userFreezeSurvivesMove() {
            var w = open();
            startCapture(w);
            mouseClick(findChild(w.contentItem, "freezeButton"));
            compare(w.capturePaused, true);
            compare(findChild(w.contentItem, "stateText").text, "Frozen");
            w.startDrag(Qt.point(w.width / 2, 10));
            w.stopDrag();
            compare(w.capturePaused, true, "the user's freeze outlasts the move");
            compare(app.avManager.screenCapture.pause, true);
            mouseClick(findChild(w.contentItem, "freezeButton"));
            compare(w.capturePaused, false);
            compare(findChild(w.contentItem, "stateText").text, "Live");
        }

        function test_stopClosesAndEndsSharing() {
            var w = open();
            startCapture(w);
            w.editMode = true;
            mouseClick(findChild(w.contentItem, "stopButton"));
            compare(app.avManager.videoScreenInputEnabled, false);
            tryCompare(region, "active", false);
            compare(region.item, null);
        }

        function test_unloadEndsSharing() {
            var w = open();
            startCapture(w);
            region.active = false;
            compare(app.avManager.videoScreenInputEnabled, false);
        }

        function test_closeBeforeStart() {
            var w = open();
            mouseClick(findChild(w.contentItem, "closeButton"));
            tryCompare(region, "active", false);
            compare(app.avManager.videoScreenInputEnabled, false);
        }
    }

    TestCase {
        name: "DrawOverlay"
        when: windowShown

        function alphaAt(overlay, x, y) {
            tryCompare(overlay.contentCanvas, "available", true);
            return overlay.contentCanvas.getContext("2d").getImageData(x, y, 1, 1).data[3];
        }

        // Press, then one move per point, then release.
        function stroke(overlay, points) {
            mousePress(overlay, points[0].x, points[0].y);
            for (var i = 0; i < points.length; ++i)
                mouseMove(overlay, points[i].x, points[i].y, -1, Qt.LeftButton);
            mouseRelease(overlay, points[points.length - 1].x, points[points.length - 1].y);
        }

        function line(y) {
            var out = [];
            for (var x = 20; x <= 120; x += 10)
                out.push(Qt.point(x, y));
            return out;
        }

        function test_shortStrokesLeaveNothing() {
            var overlay = createTemporaryObject(overlayComponent, app);
            stroke(overlay, [Qt.point(20, 20), Qt.point(60, 20)]);
            compare(overlay.strokeCount, 1);
            stroke(overlay, line(60));
            tryVerify(function () {
                return alphaAt(overlay, 70, 60) > 0;
            });
            compare(alphaAt(overlay, 40, 20), 0, "two points draw no line");
        }

        function test_resizeRedrawsAndLeavingClears() {
            var overlay = createTemporaryObject(overlayComponent, app);
            stroke(overlay, line(40));
            tryVerify(function () {
                return alphaAt(overlay, 70, 40) > 0;
            });
            overlay.width = 260;
            tryVerify(function () {
                return alphaAt(overlay, 70, 40) > 0;
            }, 5000, "the kept strokes are drawn again after a resize");
            overlay.enabled = false;
            compare(overlay.strokeCount, 0);
            tryVerify(function () {
                return alphaAt(overlay, 70, 40) === 0;
            });
        }
    }
}
