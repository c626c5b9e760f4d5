import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0

TestCase {
    id: tc

    name: "Controls"
    visible: true
    width: 400
    height: 300
    when: windowShown

    function init() {
        // dp(v) == v, so sizes below read as written.
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
    }
    function cleanup() {
        OrbelleGlobals.dpMultiplier = 1.4;
        Theme.darkTheme = true;
    }

    Component {
        id: switchComponent

        CSwitch {}
    }
    SignalSpy {
        id: wantsCheck

        signalName: "wantsCheck"
    }
    SignalSpy {
        id: wantsUncheck

        signalName: "wantsUncheck"
    }

    function makeSwitch(props) {
        var s = createTemporaryObject(switchComponent, tc, props);
        wantsCheck.clear();
        wantsUncheck.clear();
        wantsCheck.target = s;
        wantsUncheck.target = s;
        return s;
    }

    function test_switchAsksTheModel_data() {
        return [{
                "tag": "checkable, model confirms",
                "checkable": true,
                "answer": true,
                "shown": true
            }, {
                "tag": "checkable, model silent",
                "checkable": true,
                "answer": false,
                "shown": true
            }, {
                "tag": "not checkable, model confirms",
                "checkable": false,
                "answer": true,
                "shown": true
            }, {
                "tag": "not checkable, model silent: springs back",
                "checkable": false,
                "answer": false,
                "shown": false
            }];
    }
    function test_switchAsksTheModel(d) {
        var s = makeSwitch({
                "checkable": d.checkable
            });
        mouseClick(s);
        compare(wantsCheck.count, 1);
        if (d.answer)
            s.remoteChecked = true;
        // Longer than the 350 ms spring-back.
        wait(600);
        compare(s.checked, d.shown);
        compare(s.shownChecked, d.shown);
        compare(wantsCheck.count, 1);
        compare(wantsUncheck.count, 0, "a spring-back or a remote copy emits nothing");
    }

    function test_switchCopiesTheRemoteStateSilently() {
        var s = makeSwitch({
                "checkable": false
            });
        s.remoteChecked = true;
        verify(s.checked);
        verify(s.shownChecked);
        s.remoteChecked = false;
        verify(!s.checked);
        compare(wantsCheck.count + wantsUncheck.count, 0);
        // A click on a switch the model shows as on asks to turn it off.
        s.remoteChecked = true;
        // Let the handle arrive: the control reads the state from its position.
        wait(300);
        mouseClick(s);
        compare(wantsUncheck.count, 1);
        verify(s.shownChecked, "still what the model says");
    }

    Component {
        id: buttonComponent

        CButton {
            text: "Join"
            shortcut: "Ctrl+J"
        }
    }
    SignalSpy {
        id: timedOut

        signalName: "workingTimedOut"
    }
    SignalSpy {
        id: clicked

        signalName: "clicked"
    }

    function test_workingButtonTimesOut() {
        var b = createTemporaryObject(buttonComponent, tc, {
                "workingTimeout": 150
            });
        timedOut.clear();
        timedOut.target = b;
        b.working = true;
        timedOut.wait(3000);
        verify(b.working, "the owner decides whether to stop");
        b.working = false;
        b.working = true;
        b.remoteChecked = true;
        verify(!b.working, "the model's answer ends the wait");
        wait(300);
        compare(timedOut.count, 1);
    }

    function test_realWorkingTimeout() {
        var b = createTemporaryObject(buttonComponent, tc);
        timedOut.clear();
        timedOut.target = b;
        b.working = true;
        wait(2000);
        compare(timedOut.count, 0);
        timedOut.wait(2000);
    }

    function test_shortcutClicksOnlyWhileEnabled() {
        var b = createTemporaryObject(buttonComponent, tc);
        clicked.clear();
        clicked.target = b;
        keyClick(Qt.Key_J, Qt.ControlModifier);
        compare(clicked.count, 1);
        b.enabled = false;
        keyClick(Qt.Key_J, Qt.ControlModifier);
        compare(clicked.count, 1);
    }

    function test_buttonSizeFromItsStyle() {
        var b = createTemporaryObject(buttonComponent, tc, {
                "themeButtonInfo": Theme.button.flatIconVerticalDefault
            });
        compare(b.height, 65);
        compare(b.width, 65);
    }

    Component {
        id: thresholdComponent

        CThresholdSlider {
            width: 100
        }
    }

    function levelRow(s) {
        return findChild(s, "levelRow");
    }

    function test_thresholdSegments_data() {
        return [{
                "tag": "dark",
                "dark": true,
                "count": 20
            }, {
                "tag": "light",
                "dark": false,
                "count": 16
            }];
    }
    function test_thresholdSegments(d) {
        Theme.darkTheme = d.dark;
        var s = createTemporaryObject(thresholdComponent, tc);
        var row = levelRow(s);
        verify(row);
        // The groove is the slider's width less nothing: its own implicit width is ignored.
        row.width = 100;
        compare(row.count, d.count);
    }

    function test_thresholdLevelColours() {
        var s = createTemporaryObject(thresholdComponent, tc, {
                "inputValue": 0.35
            });
        var row = levelRow(s);
        row.width = 100;
        compare(row.count, 20);
        var shown = [];
        for (var i = 0; i < row.count; ++i) {
            var seg = row.children[i];
            if (seg.shown)
                shown.push(seg.color === s.threshold1Color.hex ? 1 : seg.color === s.threshold2Color.hex ? 2 : 0);
        }
        compare(shown, [1, 1, 1, 2, 2, 2, 0]);
    }

    function test_thresholdHit_data() {
        return [{
                "tag": "below",
                "input": 0.2,
                "value": 0.5,
                "hit": false
            }, {
                "tag": "at",
                "input": 0.5,
                "value": 0.5,
                "hit": true
            }, {
                "tag": "beyond",
                "input": 0.9,
                "value": 0.5,
                "hit": true
            }];
    }
    function test_thresholdHit(d) {
        var s = createTemporaryObject(thresholdComponent, tc, {
                "inputValue": d.input,
                "value": d.value
            });
        compare(s.hit, d.hit);
    }

    // Every sidebar app is built by an asynchronous loader, its sliders with
    // it: nothing of them may make Qt report a binding loop, and the handle
    // and the lit part of the track stand where the value says.
    Component {
        id: asyncPlain

        Loader {
            asynchronous: true
            sourceComponent: Item {
                width: 300
                height: 48

                CSlider {
                    objectName: "slider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    value: 0.5
                }
            }
        }
    }
    Component {
        id: asyncThreshold

        Loader {
            asynchronous: true
            sourceComponent: Item {
                width: 300
                height: 48

                CThresholdSlider {
                    objectName: "slider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    value: 0.5
                }
            }
        }
    }
    function test_sliderBuiltAsynchronously_data() {
        return [{
                "tag": "slider",
                "component": asyncPlain,
                "track": true
            }, {
                "tag": "threshold slider",
                "component": asyncThreshold,
                "track": false
            }];
    }
    function test_sliderBuiltAsynchronously(d) {
        qtMessages.start();
        var loader = createTemporaryObject(d.component, tc);
        tryCompare(loader, "status", Loader.Ready);
        var slider = findChild(loader.item, "slider");
        // Built once the handle has its size: the slider takes it from there.
        tryVerify(function () {
            return slider.__panel !== null && slider.__panel.handleWidth > 0;
        });
        compare(qtMessages.count("Binding loop"), 0, "no binding loop while building");
        var handle = findChild(slider, "handle");
        verify(handle);
        compare(slider.height, 14, "as high as its handle");
        compare(handle.width, 14);
        compare(handle.x, Math.round(0.5 * (300 - 14)));
        compare(handle.y, (slider.height - handle.height) / 2);
        var groove = findChild(slider, "groove");
        compare(groove.width, 300);
        fuzzyCompare(groove.y + groove.height / 2, slider.height / 2, 0.5);
        if (d.track)
            compare(findChild(slider, "trackOn").width, handle.x + 7);
        slider.value = 1;
        compare(handle.x, 300 - 14);
        slider.value = 0;
        compare(handle.x, 0);
        compare(qtMessages.count("Binding loop"), 0);
    }

    Component {
        id: spinnerComponent

        ProgressCircle {}
    }
    SignalSpy {
        id: stepped

        signalName: "phaseMsChanged"
    }

    function test_disabledSpinnerPaintsNothing() {
        var p = createTemporaryObject(spinnerComponent, tc, {
                "enabled": false
            });
        verify(p.canvas);
        // Once faded out...
        tryCompare(p, "opacity", 0, 3000);
        stepped.target = p.canvas;
        wait(200);
        stepped.clear();
        // ...it steps no more, though an enabled spinner steps all the time.
        wait(500);
        compare(stepped.count, 0);
        p.enabled = true;
        tryVerify(function () {
            return stepped.count > 3;
        }, 3000, "an enabled spinner animates");
        compare(p.width, 48);
    }

    Component {
        id: inputComponent

        CMultilineTextInput {
            width: 200
        }
    }
    SignalSpy {
        id: acceptedSpy

        signalName: "accepted"
    }

    function test_enterSends_data() {
        return [{
                "tag": "Return",
                "key": Qt.Key_Return,
                "mods": Qt.NoModifier,
                "sends": true
            }, {
                "tag": "Enter",
                "key": Qt.Key_Enter,
                "mods": Qt.KeypadModifier,
                "sends": true
            }, {
                "tag": "Ctrl+Return",
                "key": Qt.Key_Return,
                "mods": Qt.ControlModifier,
                "sends": true
            }, {
                "tag": "Shift+Ctrl+Return",
                "key": Qt.Key_Return,
                "mods": Qt.ShiftModifier | Qt.ControlModifier,
                "sends": true
            }, {
                "tag": "Shift+Return",
                "key": Qt.Key_Return,
                "mods": Qt.ShiftModifier,
                "sends": false
            }];
    }
    function test_enterSends(d) {
        var input = createTemporaryObject(inputComponent, tc, {
                "text": "hi"
            });
        acceptedSpy.clear();
        acceptedSpy.target = input;
        input.forceActiveFocus();
        verify(input.textEditItem.activeFocus, "focus goes on to the text");
        input.textEditItem.cursorPosition = 2;
        keyClick(d.key, d.mods);
        compare(acceptedSpy.count, d.sends ? 1 : 0);
        compare(input.text, d.sends ? "hi" : "hi\n");
    }

    function test_placeholderOnlyWhileEmpty() {
        var input = createTemporaryObject(inputComponent, tc, {
                "placeholder": "Say something"
            });
        verify(input.placeholderItem.visible);
        compare(input.placeholderItem.textFormat, Text.PlainText);
        input.text = "x";
        verify(!input.placeholderItem.visible);
        verify(input.containsText);
    }
}
