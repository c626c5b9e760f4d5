import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0 as B
import Orbelle.Components.Sidebar 1.0
import Orbelle.Components.Sidebar.App 1.0
import Orbelle.Components.Sidebar.App.Prefabs 1.0
import Orbelle.Icons.Material.Social 1.0 as Social

TestCase {
    id: tc

    name: "Sidebar"
    visible: true
    width: 1600
    height: 500
    when: windowShown

    readonly property var ids: ["a", "b", "c", "d"]

    function init() {
        B.OrbelleGlobals.dpMultiplier = 120 / (B.ScreenDensity.pixelDensity * 25.4);
    }
    function cleanup() {
        B.OrbelleGlobals.dpMultiplier = 1.4;
    }

    function test_everyTypeLoads_data() {
        var modules = {
            "Orbelle.Components.Sidebar": ["Sidebar", "SidebarMenu", "SidebarCover", "SidebarStatic",
                "SidebarModelElement"],
            "Orbelle.Components.Sidebar.App": ["SidebarAppBase", "SidebarAppMenu", "SidebarAppMenuCover",
                "SidebarAppMenuModel", "SidebarAppMenuModelElement"],
            "Orbelle.Components.Sidebar.App.Prefabs": ["ColumnSidebarApp", "ListSidebarApp"]
        };
        var rows = [];
        for (var m in modules)
            modules[m].forEach(function (t) {
                rows.push({
                    "tag": m + "." + t,
                    "module": m,
                    "type": t
                });
            });
        return rows;
    }
    function test_everyTypeLoads(d) {
        var o = Qt.createQmlObject("import QtQuick 2.15; import " + d.module + " 1.0 as M; Item { M." + d.type + " {} }",
                                   tc);
        verify(o !== null);
        o.destroy();
    }

    Component {
        id: appComponent

        SidebarAppBase {
            enableShortcuts: _modelElement !== null && _modelElement.elementId === "b"
        }
    }
    // Not named after the entries' property: an entry would read its own.
    Component {
        id: groupIcon

        Social.Group {}
    }

    // Apps a, b, c in the top group and d in the bottom one; `pinnedAtStart`
    // and `pinIndices` give the state the apps' settings would restore.
    Component {
        id: fixture

        Item {
            property var pinnedAtStart: []
            property var pinIndices: [-1, -1, -1, -1]
            property var hiddenAtStart: []
            property bool animated: false
            property alias sidebar: _sidebar
            property alias menu: _menu
            property alias cover: _cover
            property alias staticArea: _static
            property alias model: _model

            width: tc.width
            height: tc.height

            SidebarStatic {
                id: _static

                anchors.right: parent.right
            }
            SidebarCover {
                id: _cover

                anchors.right: _static.left
                anchors.rightMargin: expanded ? 0 : -width
                animations: parent.animated && _menu.userTrigger
            }
            SidebarMenu {
                id: _menu

                anchors.right: _cover.left
            }
            Sidebar {
                id: _sidebar

                anchors.fill: parent
                menuElement: _menu
                coverElement: _cover
                staticElement: _static
                model: B.ItemModel {
                    id: _model

                    SidebarModelElement {
                        elementId: "a"
                        elementName: "App A"
                        sourceComponent: appComponent
                        iconComponent: groupIcon
                        pinned: pinnedAtStart.indexOf(elementId) !== -1
                        display: hiddenAtStart.indexOf(elementId) === -1
                        pinIndex: pinIndices[0]
                    }
                    SidebarModelElement {
                        elementId: "b"
                        elementName: "App B"
                        sourceComponent: appComponent
                        iconComponent: groupIcon
                        pinned: pinnedAtStart.indexOf(elementId) !== -1
                        display: hiddenAtStart.indexOf(elementId) === -1
                        pinIndex: pinIndices[1]
                    }
                    SidebarModelElement {
                        elementId: "c"
                        elementName: "App C"
                        sourceComponent: appComponent
                        iconComponent: groupIcon
                        pinned: pinnedAtStart.indexOf(elementId) !== -1
                        display: hiddenAtStart.indexOf(elementId) === -1
                        pinIndex: pinIndices[2]
                    }
                    SidebarModelElement {
                        elementId: "d"
                        elementName: "App D"
                        sourceComponent: appComponent
                        iconComponent: groupIcon
                        menuPosition: "bottom"
                        enablePulseNotifications: true
                        pinned: pinnedAtStart.indexOf(elementId) !== -1
                        display: hiddenAtStart.indexOf(elementId) === -1
                        pinIndex: pinIndices[3]
                    }
                }
            }
        }
    }

    function makeSidebar(props) {
        var f = createTemporaryObject(fixture, tc, props || {});
        tryVerify(function () {
            return f.sidebar.holders.length === 4 && f.sidebar.holders.every(function (h) {
                return h.app && h.app.ready;
            });
        }, 5000, "every app is spawned and loaded");
        var pins = ((props && props.pinnedAtStart) || []).filter(function (id) {
            return !props.hiddenAtStart || props.hiddenAtStart.indexOf(id) === -1;
        });
        tryVerify(function () {
            return f.staticArea.items.length === pins.length;
        }, 5000, "pinned apps reach the static area");
        return f;
    }
    function indexOf(id) {
        return ids.indexOf(id);
    }
    function holder(f, id) {
        return f.sidebar.holders[indexOf(id)];
    }
    // Where every app is, as one comparable text; a broken invariant (an app in
    // two places or none) shows up in it as well.
    function placement(f) {
        var inCover = [];
        var problems = [];
        f.sidebar.holders.forEach(function (h, i) {
            var id = ids[i];
            var shownInCover = h.inCover && f.cover.injectedItem === h && h.parent === f.cover.container;
            var inStatic = h.inStatic && f.staticArea.items.indexOf(h) !== -1;
            var home = h.parent === f.sidebar.holderArea;
            if (shownInCover)
                inCover.push(id);
            if ((shownInCover ? 1 : 0) + (inStatic ? 1 : 0) + (home ? 1 : 0) !== 1)
                problems.push(id + " misplaced");
            if (h.app.active !== (shownInCover || inStatic))
                problems.push(id + " active=" + h.app.active);
            if (h.entry.pinned !== inStatic)
                problems.push(id + " pinned=" + h.entry.pinned);
        });
        var pinned = f.staticArea.items.map(function (h) {
            return ids[f.sidebar.holders.indexOf(h)];
        });
        return "cover=" + inCover.join(",") + " static=" + pinned.join(",") + " selected=" + f.menu.selectedModelIndex
                + (problems.length ? " PROBLEMS: " + problems.join("; ") : "");
    }
    function act(f, step) {
        var parts = step.split(":");
        var i = indexOf(parts[1]);
        switch (parts[0]) {
        case "click":
            mouseClick(f.menu.entryItem(i));
            break;
        case "key":
            keyClick(parts[1].charAt(parts[1].length - 1), parts[1].indexOf("Alt") === 0 ? Qt.AltModifier
                                                                                         : Qt.ControlModifier);
            break;
        case "pin":
            holder(f, parts[1]).app.pin();
            break;
        case "unpin":
            holder(f, parts[1]).app.unpin();
            break;
        case "pinAt":
            f.sidebar.pin(i, true, Number(parts[2]));
            break;
        case "hide":
            holder(f, parts[1]).entry.display = false;
            break;
        case "entryPinned":
            holder(f, parts[1]).entry.pinned = true;
            break;
        case "toggle":
            mouseClick(f.menu.toggle);
            break;
        case "menuPin":
            openMenu(holder(f, parts[1]).app);
            mouseClick(holder(f, parts[1]).app.coverMenu.coreButton(0));
            break;
        default:
            fail("unknown step " + step);
        }
    }

    function openMenu(app) {
        app.showCoverMenu = true;
        // Clicks reach the entries only once the menu has slid open.
        tryVerify(function () {
            return app.coverMenu.openHeight > 65 && app.coverMenu.height === app.coverMenu.openHeight;
        }, 5000);
    }

    function test_placement_data() {
        return [{
                "tag": "pin the selected app: the cover closes without animation",
                "pinned": [],
                "before": ["click:a"],
                "action": "pin:a",
                "expected": "cover= static=a selected=-1",
                "userTrigger": false
            }, {
                "tag": "pin another app: the open one stays",
                "pinned": [],
                "before": ["click:b"],
                "action": "pin:a",
                "expected": "cover=b static=a selected=1"
            }, {
                "tag": "unpin while another app is open: the open one stays",
                "pinned": ["a"],
                "before": ["click:b"],
                "action": "unpin:a",
                "expected": "cover=b static= selected=1"
            }, {
                "tag": "pinned from the cover, unpinned while another is open: it goes back to hiding",
                "pinned": [],
                "before": ["click:a", "pin:a", "click:b"],
                "action": "unpin:a",
                "expected": "cover=b static= selected=1"
            }, {
                "tag": "unpin with nothing open: it opens in the cover",
                "pinned": ["a"],
                "before": [],
                "action": "unpin:a",
                "expected": "cover=a static= selected=0",
                "userTrigger": true
            }, {
                "tag": "click selects",
                "pinned": [],
                "before": [],
                "action": "click:c",
                "expected": "cover=c static= selected=2",
                "userTrigger": true
            }, {
                "tag": "click on the open app closes it",
                "pinned": [],
                "before": ["click:a"],
                "action": "click:a",
                "expected": "cover= static= selected=-1"
            }, {
                "tag": "click on another app swaps",
                "pinned": [],
                "before": ["click:a"],
                "action": "click:d",
                "expected": "cover=d static= selected=3"
            }, {
                // Clicked while its square still slides out of the menu.
                "tag": "click on a pinned entry does nothing",
                "pinned": [],
                "before": ["pin:b"],
                "action": "click:b",
                "expected": "cover= static=b selected=-1"
            }, {
                "tag": "Ctrl+2 selects the second app",
                "pinned": [],
                "before": [],
                "action": "key:Ctrl+2",
                "expected": "cover=b static= selected=1"
            }, {
                "tag": "Ctrl+2 on a pinned entry does nothing",
                "pinned": ["b"],
                "before": ["click:a"],
                "action": "key:Ctrl+2",
                "expected": "cover=a static=b selected=0"
            }, {
                "tag": "Alt+2 pins an app with shortcuts on",
                "pinned": [],
                "before": [],
                "action": "key:Alt+2",
                "expected": "cover= static=b selected=-1"
            }, {
                "tag": "Alt+1 does nothing for an app without shortcuts",
                "pinned": [],
                "before": [],
                "action": "key:Alt+1",
                "expected": "cover= static= selected=-1"
            }, {
                "tag": "the Pin entry of the drop-down menu pins the open app",
                "pinned": [],
                "before": ["click:c"],
                "action": "menuPin:c",
                "expected": "cover= static=c selected=-1"
            }, {
                "tag": "the Unpin entry of a pinned app unpins it",
                "pinned": ["c"],
                "before": [],
                "action": "menuPin:c",
                "expected": "cover=c static= selected=2"
            }, {
                "tag": "display off unpins without opening the app",
                "pinned": ["a", "b"],
                "before": [],
                "action": "hide:a",
                "expected": "cover= static=b selected=-1"
            }, {
                "tag": "a hidden app pinned by its settings stays out of the static area",
                "pinned": ["a", "b"],
                "hidden": ["b"],
                "before": [],
                "action": "entryPinned:b",
                "expected": "cover= static=a selected=-1"
            }, {
                "tag": "display off closes the open app",
                "pinned": [],
                "before": ["click:c"],
                "action": "hide:c",
                "expected": "cover= static= selected=-1"
            }, {
                "tag": "a pin index beyond the count appends",
                "pinned": ["a"],
                "before": [],
                "action": "pinAt:b:5",
                "expected": "cover= static=a,b selected=-1"
            }, {
                "tag": "a valid pin index inserts there",
                "pinned": ["a", "c"],
                "before": [],
                "action": "pinAt:b:1",
                "expected": "cover= static=a,b,c selected=-1"
            }, {
                "tag": "pinning a pinned app again changes nothing",
                "pinned": ["a"],
                "before": [],
                "action": "pin:a",
                "expected": "cover= static=a selected=-1"
            }, {
                "tag": "the chevron opens the first app that is not pinned",
                "pinned": ["a"],
                "before": [],
                "action": "toggle",
                "expected": "cover=b static=a selected=1"
            }, {
                "tag": "the chevron closes the open app",
                "pinned": [],
                "before": ["click:c"],
                "action": "toggle",
                "expected": "cover= static= selected=-1"
            }, {
                "tag": "a pin state set on the entry later is followed",
                "pinned": [],
                "before": ["click:d"],
                "action": "entryPinned:d",
                "expected": "cover= static=d selected=-1"
            }];
    }
    function test_placement(d) {
        var f = makeSidebar({
                                "pinnedAtStart": d.pinned,
                                "hiddenAtStart": d.hidden || []
                            });
        d.before.forEach(function (step) {
            act(f, step);
        });
        act(f, d.action);
        tryVerify(function () {
            return placement(f) === d.expected;
        }, 5000);
        // Long enough for a stray pin timer or deferred release to show up.
        wait(50);
        compare(placement(f), d.expected);
        if (d.userTrigger !== undefined)
            compare(f.menu.userTrigger, d.userTrigger);
    }

    // An app still loading shows a spinner in its frame, but only once the
    // frame is in view: frames wait in a spawner far off screen, and a spinner
    // turning there keeps the window drawing at full rate for nothing.
    function test_loadingSpinnerTurnsOnlyInView() {
        var f = makeSidebar();
        var h = holder(f, "a");
        h.entry.visible = false; // its loader lets go of the app: loading again
        tryVerify(function () {
            return h.loader.status !== Loader.Ready;
        });
        var spinner = null;
        for (var i = 0; i < h.children.length; ++i) {
            if (h.children[i].hasOwnProperty("dashThickness"))
                spinner = h.children[i];
        }
        verify(spinner !== null);
        compare(h.inCover || h.inStatic, false);
        compare(spinner.canvas !== null && spinner.canvas.running, false, "no spinner turns in the spawner");

        act(f, "click:a");
        tryCompare(h, "inCover", true);
        tryVerify(function () {
            return spinner.canvas !== null && spinner.canvas.running;
        }, 5000, "in the cover the spinner shows the loading");
    }

    function test_startPinsFollowPinIndex() {
        // Spawned in model order: a appends, c goes first, d between them.
        var f = makeSidebar({
                                "pinnedAtStart": ["a", "c", "d"],
                                "pinIndices": [99, -1, 0, 1]
                            });
        compare(placement(f), "cover= static=c,d,a selected=-1");
        compare(f.staticArea.width, 3 * 348);
        // Anchored right, the first pinned app sits at the window edge.
        verify(holder(f, "c").x > holder(f, "d").x);
        verify(holder(f, "d").x > holder(f, "a").x);
        compare(holder(f, "c").width, 348);
        compare(holder(f, "c").height, f.staticArea.height);
        compare(holder(f, "a").app.assignedIndex, 0);
        compare(holder(f, "d").app.assignedIndex, 3);
    }

    function test_pinnedEntryLeavesTheMenu() {
        var f = makeSidebar();
        var entry = f.menu.entryItem(indexOf("b"));
        compare(entry.height, f.menu.width);
        holder(f, "b").app.pin();
        tryCompare(entry, "height", 0);
        verify(entry.visible, "the entry collapses, it is not hidden");
        holder(f, "b").app.unpin();
        tryCompare(entry, "height", f.menu.width);
    }

    // Pinned, an app shows its icon in its title bar; pinning and unpinning
    // from the app's menu, as a user does, say nothing in the log.
    function test_pinAndUnpinFromTheMenuSayNothing() {
        var f = makeSidebar();
        var app = holder(f, "b").app;
        var icon = findChild(app.titleBar, "pinnedIcon");
        act(f, "click:b");
        tryVerify(function () {
            return app.active;
        });
        qtMessages.start();
        act(f, "menuPin:b");
        tryVerify(function () {
            return f.staticArea.items.length === 1;
        });
        tryVerify(function () {
            return icon.item !== null;
        });
        compare(icon.item.sizeDP, 18);
        act(f, "menuPin:b");
        tryCompare(f.staticArea.items, "length", 0);
        compare(placement(f), "cover=b static= selected=" + indexOf("b"), "unpinned, the app opens in the cover");
        compare(icon.item, null);
        compare(qtMessages.warnings(), []);
    }

    // Escape closes what lies on top, one thing a press, as popups do: an
    // app's drop-down menu, then the app shown in the cover; pinned apps stay.
    function test_escapeClosesMenusThenTheCover_data() {
        return [{
                "tag": "the open app's menu, then the app",
                "pinned": [],
                "menus": ["a"],
                "after": ["cover=a static= selected=0 menus=", "cover= static= selected=-1 menus="]
            }, {
                "tag": "the app alone",
                "pinned": [],
                "menus": [],
                "after": ["cover= static= selected=-1 menus="]
            }, {
                "tag": "a pinned app's menu, then the app in the cover",
                "pinned": ["b"],
                "menus": ["b"],
                "after": ["cover=a static=b selected=0 menus=", "cover= static=b selected=-1 menus="]
            }, {
                "tag": "two menus, one a press, then the app in the cover",
                "pinned": ["b"],
                "menus": ["a", "b"],
                "after": ["one menu", "cover=a static=b selected=0 menus=", "cover= static=b selected=-1 menus="]
            }];
    }
    function test_escapeClosesMenusThenTheCover(d) {
        var f = makeSidebar({
                                "pinnedAtStart": d.pinned
                            });
        act(f, "click:a");
        d.menus.forEach(function (id) {
            openMenu(holder(f, id).app);
        });
        var openMenus = function () {
            return ids.filter(function (id) {
                return holder(f, id).app.showCoverMenu;
            });
        };
        var state = function () {
            return placement(f) + " menus=" + openMenus().join(",");
        };
        compare(openMenus(), d.menus);
        d.after.forEach(function (expected, step) {
            keyClick(Qt.Key_Escape);
            if (expected === "one menu")
                compare(openMenus().length, d.menus.length - 1, "one menu closed: " + state());
            else
                compare(state(), expected, "after Escape " + (step + 1));
        });
        compare(f.menu.userTrigger, true, "the cover slides shut as when the user closes it");
        keyClick(Qt.Key_Escape);
        compare(state(), d.after[d.after.length - 1], "a further Escape changes nothing");
    }

    // The pointer rests where the menu appears, then goes: no entry and not
    // the toggle keep their hover look. The pointer is moved as a user moves
    // it, so that an item which judges by itself whether it lies under the
    // pointer sees where it is.
    Rectangle {
        id: _ticker

        width: 1
        height: 1
    }
    function drawFrames(count) {
        var drawn = 0;
        var onSwapped = function () {
            ++drawn;
        };
        tc.Window.window.frameSwapped.connect(onSwapped);
        for (var n = 1; n <= count; ++n) {
            _ticker.x = _ticker.x === 0 ? 1 : 0;
            tryVerify(function () {
                return drawn >= n;
            }, 5000, "the window draws");
        }
        tc.Window.window.frameSwapped.disconnect(onSwapped);
    }
    function test_noHoverLeftWhereTheMenuAppeared_data() {
        var entryLook = function (f, item) {
            return item.hovered;
        };
        return [{
                "tag": "an entry of the top group",
                "target": function (f) {
                    return f.menu.entryItem(indexOf("a"));
                },
                "look": entryLook
            }, {
                "tag": "an entry of the bottom group",
                "target": function (f) {
                    return f.menu.entryItem(indexOf("d"));
                },
                "look": entryLook
            }, {
                "tag": "the toggle",
                "target": function (f) {
                    return f.menu.toggle;
                },
                // The chevron, lit while hovered.
                "look": function (f, item) {
                    for (var i = 0; i < item.children.length; ++i) {
                        if (item.children[i].sourceComponent !== undefined)
                            return item.children[i].item.active;
                    }
                    fail("the toggle has no icon");
                }
            }];
    }
    function test_noHoverLeftWhereTheMenuAppeared(d) {
        var f = makeSidebar();
        var target = d.target(f);
        f.menu.visible = false;
        pointer.moveTo(target, target.width / 2, target.height / 2);
        f.menu.visible = true;
        pointer.moveTo(tc, 10, tc.height / 2);
        drawFrames(3);
        compare(d.look(f, target), false, "no hover look once the pointer has gone");
        pointer.moveTo(target, target.width / 2, target.height / 2);
        tryVerify(function () {
            return d.look(f, target);
        }, 3000, "the pointer on it shows the hover look");
        pointer.moveTo(tc, 10, tc.height / 2);
        tryVerify(function () {
            return !d.look(f, target);
        }, 3000, "and gone with the pointer");
    }

    function test_coverReleasesOnlyAfterItsSlide() {
        var f = makeSidebar({
                                "animated": true
                            });
        act(f, "click:a");
        var a = holder(f, "a");
        compare(f.cover.injectedItem, a);
        act(f, "click:a");
        // Still on the panel while it slides out.
        verify(a.inCover);
        verify(a.app.active);
        tryVerify(function () {
            return !a.inCover;
        }, 5000);
        compare(a.parent, f.sidebar.holderArea);
        compare(f.cover.anchors.rightMargin, -f.cover.width);
        // Selected again during the slide: the app stays in the cover.
        act(f, "click:b");
        act(f, "click:b");
        act(f, "click:b");
        tryCompare(f.cover.anchors, "rightMargin", 0);
        compare(placement(f), "cover=b static= selected=1");
    }

    function test_notificationCounts() {
        var f = makeSidebar({
                                "pinnedAtStart": ["c"]
                            });
        var a = holder(f, "a").app;
        var badge = f.menu.entryItem(indexOf("a")).badge;
        a.incrementNotificationCount();
        a.incrementNotificationCount();
        a.incrementNotificationCount();
        compare(a._modelElement.notificationCount, 3);
        compare(badge.text, "3");
        act(f, "click:a");
        compare(a._modelElement.notificationCount, 0, "opening the app resets its count");
        a.incrementNotificationCount();
        compare(a._modelElement.notificationCount, 0, "an open app counts nothing");
        act(f, "click:a");
        tryVerify(function () {
            return !a.active;
        });
        a.incrementNotificationCount();
        compare(a._modelElement.notificationCount, 1);

        var c = holder(f, "c").app;
        c.incrementNotificationCount();
        compare(c._modelElement.notificationCount, 0, "a pinned app is on screen");

        holder(f, "b").entry.enableCountNotifications = false;
        holder(f, "b").app.incrementNotificationCount();
        compare(holder(f, "b").entry.notificationCount, 1);
        compare(f.menu.entryItem(indexOf("b")).badge.visible, false, "counts off: no badge");
    }

    function test_pulseOnRisingCount() {
        var f = makeSidebar();
        var d = f.menu.entryItem(indexOf("d"));
        var a = f.menu.entryItem(indexOf("a"));
        holder(f, "a").app.incrementNotificationCount();
        verify(!a.pulsing, "pulse notifications are off for a");
        holder(f, "d").app.incrementNotificationCount();
        verify(d.pulsing);
        tryVerify(function () {
            return !d.pulsing;
        }, 5000);
        holder(f, "d").app.resetNotificationCount();
        verify(!d.pulsing, "a falling count does not pulse");
    }

    function test_dropDownMenu() {
        var f = makeSidebar();
        var app = holder(f, "a").app;
        act(f, "click:a");
        mouseClick(app.titleBar.moreButton);
        verify(app.showCoverMenu);
        openMenu(app);
        verify(app.contentElement.y >= app.titleBar.height + app.coverMenu.openHeight - 1,
               "the content starts below the open menu");
        var pin = app.coverMenu.coreButton(0);
        compare(pin.text, "Pin");
        verify(!app.coverMenu.coreButton(1).enabled, "Window is disabled");
        verify(!app.coverMenu.coreButton(2).enabled, "Alerts is disabled");
        // Leaving the cover closes the menu.
        act(f, "click:a");
        tryVerify(function () {
            return !app.showCoverMenu;
        });
    }

    Component {
        id: menuItemsApp

        SidebarAppBase {
            property alias slim: _slim

            menuItems: SidebarAppMenuModel {
                SidebarAppMenuModelElement {
                    id: _slim

                    property int clicks: 0

                    label: "Slim"
                    labelChecked: "Wide"
                    checkable: true
                    onClicked: ++clicks
                }
            }
        }
    }

    function test_appMenuEntriesWriteBack() {
        var app = createTemporaryObject(menuItemsApp, tc, {
                                            "width": 348,
                                            "height": 400,
                                            "showCoverMenu": true
                                        });
        openMenu(app);
        var button = app.coverMenu.ownButton(0);
        compare(button.text, "Slim");
        mouseClick(button);
        compare(app.slim.clicks, 1);
        verify(app.slim.checked, "the button's checked state is written back");
        compare(button.text, "Wide");
        app.slim.checked = false;
        compare(button.checked, false, "and the entry's state reaches the button");
        compare(button.text, "Slim");
    }

    Component {
        id: columnApp

        ColumnSidebarApp {
            width: 348
            height: 300

            Rectangle {
                width: 10
                height: 200
            }
            Rectangle {
                width: 10
                height: 250
            }
        }
    }
    Component {
        id: listApp

        ListSidebarApp {
            width: 348
            height: 300
            model: 30
            delegateComponent: Rectangle {
                height: 20
            }
        }
    }

    function test_prefabs() {
        var c = createTemporaryObject(columnApp, tc);
        compare(c.column.children.length, 2, "the app's items go into its column");
        compare(c.flickable.contentHeight, 450);
        verify(c.scrollbar.visible, "taller than the view: a scroll bar");
        verify(c.flickable.mapToItem(c, 0, 0).y >= c.titleBar.height, "below the title bar");

        var l = createTemporaryObject(listApp, tc);
        tryCompare(l.listView, "count", 30);
        // Rows load asynchronously, so the content grows after the count.
        tryCompare(l.scrollbar, "visible", true);
        l.bottomToTop = true;
        compare(l.listView.verticalLayoutDirection, ListView.BottomToTop);
    }
}
