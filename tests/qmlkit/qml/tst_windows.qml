import QtQuick 2.15
import QtQuick.Window 2.15 as W
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Window 1.0 as K
import Orbelle.Experimental 1.0
import Orbelle.Fx 1.0

TestCase {
    id: tc

    name: "Windows"
    visible: true
    width: 400
    height: 300
    when: windowShown

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
    }
    function cleanup() {
        OrbelleGlobals.dpMultiplier = 1.4;
    }

    function test_everyTypeLoads_data() {
        return [["Orbelle.Window", "Window"], ["Orbelle.Window", "ApplicationWindow"],
                ["Orbelle.Window", "CApplicationWindow"], ["Orbelle.Window", "WindowProxy"],
                ["Orbelle.Window", "StickyWindow"], ["Orbelle.Window", "WindowSettings"],
                ["Orbelle.Experimental", "DynAnchor"], ["Orbelle.Experimental", "CTapAndHoldArea"],
                ["Orbelle.Base", "CTapAndHoldArea"], ["Orbelle.Fx", "Shadow"], ["Orbelle.Fx", "FrozenGlass"],
                ["Orbelle.Fx", "LUTShader"], ["Orbelle.Fx", "LUT"]].map(function (r) {
            return {
                "tag": r[0] + "." + r[1],
                "module": r[0],
                "type": r[1]
            };
        });
    }
    function test_everyTypeLoads(d) {
        var o = Qt.createQmlObject("import QtQuick 2.15; import " + d.module + " 1.0 as M; Item { M." + d.type + " {} }",
                                   tc);
        verify(o !== null);
        o.destroy();
    }

    Component {
        id: mainComponent

        K.CApplicationWindow {
            visible: true
        }
    }
    Component {
        id: windowComponent

        K.Window {
            visible: true
        }
    }
    Component {
        id: settingsComponent

        K.WindowSettings {}
    }

    function test_hidingTheMainWindowHidesTheOthers() {
        var main = createTemporaryObject(mainComponent, tc);
        var a = createTemporaryObject(windowComponent, tc);
        var b = createTemporaryObject(windowComponent, tc);
        verify(a.visible && b.visible);
        verify(K.WindowManager.registeredWindows.indexOf(a) >= 0);
        compare(K.WindowManager.applicationWindowScreenName, main.screen.name);
        main.visible = false;
        verify(!a.visible);
        verify(!b.visible);
    }

    function test_unregisteringTwiceIsLogged() {
        var w = createTemporaryObject(windowComponent, tc);
        K.WindowManager.unregisterWindow(w);
        verify(K.WindowManager.registeredWindows.indexOf(w) < 0);
        ignoreWarning(new RegExp("Failed to unregister window: \\[.*\\]\\. Reason: not found$"));
        K.WindowManager.unregisterWindow(w);
    }

    function test_settingsFillThenFollow() {
        var s = createTemporaryObject(settingsComponent, tc, {
                "height": 300
            });
        var w = createTemporaryObject(windowComponent, tc, {
                "settings": s
            });
        compare(w.width, 800);
        compare(w.height, 300);
        compare(s.width, 800);
        compare(s.x, 100);
        w.width = 640;
        tryCompare(s, "width", 640, 2000, "the later size is written back");
    }

    function test_closeOnlyWhenAccepted_data() {
        return [{
                "tag": "accepting",
                "accept": true
            }, {
                "tag": "refusing",
                "accept": false
            }];
    }
    function test_closeOnlyWhenAccepted(d) {
        var w = createTemporaryObject(windowComponent, tc, {
                "acceptClose": d.accept
            });
        verify(!w.wantsClose);
        w.close();
        verify(w.wantsClose);
        compare(w.visible, !d.accept);
    }

    Component {
        id: proxyComponent

        K.WindowProxy {
            width: 100
            height: 100
            delegate: Rectangle {
                objectName: "content"
            }
        }
    }

    function test_proxyMovesItsDelegateIntoAWindow() {
        var p = createTemporaryObject(proxyComponent, tc);
        verify(findChild(p, "content") !== null);
        p.windowed = true;
        verify(p.window !== null);
        verify(findChild(p.window, "content") !== null);
        verify(!p.windowWantsClose);
        p.window.close();
        verify(p.windowWantsClose);
        verify(p.window.visible, "the proxy's owner decides");
        p.windowed = false;
        verify(findChild(p, "content") !== null);
    }

    Component {
        id: stickyComponent

        K.StickyWindow {
            visible: true
        }
    }

    function test_stickyWindowDocksAndExpands() {
        var s = createTemporaryObject(stickyComponent, tc);
        var screen = orbelleUtils.getScreenGeometry(0, 0);
        compare(s.sideFor(screen.x + 10, screen), "left");
        compare(s.sideFor(screen.x + screen.width - 10, screen), "right");
        compare(s.height, Math.round(screen.height * 0.9));
        s.expand();
        compare(s.width, 355);
        tryVerify(function () {
            return s.x + s.width === screen.x + screen.width;
        }, 2000, "docked on the right edge");
        s.collapse();
        tryCompare(s, "width", 5);
    }

    Component {
        id: anchorScene

        Item {
            property alias box: box
            property alias dyn: dyn

            width: 200
            height: 100

            Item {
                id: frame

                x: 50
                y: 20
                width: 100
                height: 60
            }
            Rectangle {
                id: box

                width: 10
                height: 10

                DynAnchor {
                    id: dyn

                    anchorTo: frame
                }
            }
        }
    }

    function test_dynAnchor_data() {
        // frame: x 50..150, y 20..80
        return [{
                "tag": "left",
                "anchor": "left",
                "invert": false,
                "opposite": false,
                "x": 50,
                "y": 0
            }, {
                "tag": "right",
                "anchor": "right",
                "invert": false,
                "opposite": false,
                "x": 140,
                "y": 0
            }, {
                "tag": "right onto the left edge",
                "anchor": "right",
                "invert": false,
                "opposite": true,
                "x": 40,
                "y": 0
            }, {
                "tag": "inverted left is right",
                "anchor": "left",
                "invert": true,
                "opposite": false,
                "x": 140,
                "y": 0
            }, {
                "tag": "top (the left anchor from before stays)",
                "anchor": "top",
                "invert": false,
                "opposite": false,
                "x": 50,
                "y": 20
            }, {
                "tag": "bottom onto the top edge",
                "anchor": "bottom",
                "invert": false,
                "opposite": true,
                "x": 150,
                "y": 10
            }];
    }
    function test_dynAnchor(d) {
        var scene = createTemporaryObject(anchorScene, tc);
        scene.dyn.oppositeTargetAnchor = d.opposite;
        scene.dyn.invert = d.invert;
        scene.dyn.anchor = d.anchor;
        compare(scene.box.x, d.x);
        compare(scene.box.y, d.y);
    }

    function test_dynAnchorMirrorsAtRunTime() {
        var scene = createTemporaryObject(anchorScene, tc);
        compare(scene.box.x, 50);
        scene.dyn.anchor = "right";
        compare(scene.box.x, 140);
        scene.dyn.anchor = "left";
        compare(scene.box.x, 50);
    }

    Component {
        id: tapComponent

        CTapAndHoldArea {
            width: 100
            height: 100
        }
    }

    function test_tapAndHold() {
        var a = createTemporaryObject(tapComponent, tc);
        var touch = touchEvent(a);
        touch.press(0, a, 10, 10).commit();
        verify(a.tapped);
        verify(!a.tapAndHoldHover);
        tryCompare(a, "tapAndHoldHover", true, 1000);
        tryCompare(a, "tapAndHoldPressed", true, 1000);
        verify(!a.tapAndHoldHover);
        touch.release(0, a, 10, 10).commit();
        verify(!a.tapped && !a.tapAndHoldHover && !a.tapAndHoldPressed);
    }

    function test_tapReleasedEarlyNeverHolds() {
        var a = createTemporaryObject(tapComponent, tc);
        var touch = touchEvent(a);
        touch.press(0, a, 10, 10).commit();
        touch.release(0, a, 10, 10).commit();
        wait(450);
        verify(!a.tapAndHoldHover && !a.tapAndHoldPressed);
    }

    Component {
        id: shadowScene

        Item {
            property alias shadow: s

            width: 100
            height: 40

            Shadow {
                id: s
            }
        }
    }

    function test_shadowHangsOffItsEdge_data() {
        return [{
                "tag": "down",
                "dir": "down",
                "rect": [0, 40, 100, 5]
            }, {
                "tag": "up",
                "dir": "up",
                "rect": [0, -5, 100, 5]
            }, {
                "tag": "left",
                "dir": "left",
                "rect": [-5, 0, 5, 40]
            }, {
                "tag": "right",
                "dir": "right",
                "rect": [100, 0, 5, 40]
            }];
    }
    function test_shadowHangsOffItsEdge(d) {
        var s = createTemporaryObject(shadowScene, tc).shadow;
        s.direction = d.dir;
        compare([s.x, s.y, s.width, s.height], d.rect);
        compare(s.opacity, 0.3);
    }

    Component {
        id: lutComponent

        LUT {}
    }

    function test_lutTablesLoad_data() {
        return ["neutral", "webcam", "webcamWarm", "warmSoft", "warmCrisp", "warmRetro", "warmRetro2"].map(function (n) {
            return {
                "tag": n,
                "name": n
            };
        });
    }
    function test_lutTablesLoad(d) {
        var l = createTemporaryObject(lutComponent, tc);
        l.name = l[d.name];
        tryCompare(l, "status", Image.Ready);
        compare(l.sourceSize, Qt.size(512, 512));
    }
}
