import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import zediva 1.0
import Orbelle.Base 1.0
import App.Ostrel 1.0 as Ostrel
import App.Ostrel.Components.Media.Core 1.0

// The room view over a real participant model: tiles, grid settings and the
// media area. Stands in for the main window, whose id the view reads.
FakeApp {
    id: app

    Component {
        id: contentComponent

        Ostrel.Content {
            width: app.width
            height: app.height
        }
    }

    // A media kind whose number of sources the test sets, standing in for
    // the shared screens, which need live relay streams.
    Component {
        id: fakeDisplay

        Item {
            property QtObject itemData: null
            property bool ready: true

            signal requestDeactivate
        }
    }
    Component {
        id: fakeReceiver

        Item {
            property bool active: false
            property Component displaySourceComponent
            property int modelSize: 0
            property int repeaterCount: modelSize
            property QtObject selected: null
            property int activations: 0

            signal requestActivate(Component displayComponent, var data)

            function activateFirst() {
                if (selected)
                    return false;
                selected = this;
                ++activations;
                requestActivate(displaySourceComponent, this);
                return true;
            }
        }
    }
    Component {
        id: fakeMediaModel

        MediaReceiverModel {
            MediaReceiverModelElement {
                name: "fake"
                receiverSourceComponent: fakeReceiver
                displaySourceComponent: fakeDisplay
            }
        }
    }

    TestCase {
        id: tc

        name: "Content"
        when: windowShown

        property var content: null

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
            // The shipped default may put it on either side.
            app.settings.sidebarAnchor.value = "left";
            content = createTemporaryObject(contentComponent, app);
            verify(content);
        }
        function cleanup() {
            // Pins are kept in each app's own file: a test that ends early
            // must not leave its pinned app to the next one.
            var entries = content.sidebar.model.items;
            for (var i = 0; i < entries.length; ++i)
                entries[i].pinned = false;
            roomFixture.clear();
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        function tiles() {
            var out = [];
            var children = content.grid.children;
            for (var i = 0; i < children.length; ++i) {
                if (children[i].objectName === "tile" && children[i].visible)
                    out.push(children[i]);
            }
            return out;
        }

        function addPeople(n, flags) {
            for (var i = 0; i < n; ++i)
                roomFixture.addUser("u" + i, "person " + (100 + i), flags || {});
        }

        function useFakeMedia(sources) {
            content.mediaReceiver.receivers = createTemporaryObject(fakeMediaModel, tc);
            tryVerify(function () {
                var loader = content.mediaReceiver.loaderAt(0);
                return loader !== null && loader.item !== null;
            });
            var fake = content.mediaReceiver.loaderAt(0).item;
            fake.modelSize = sources;
            return fake;
        }

        function test_tilesForEachParticipant_data() {
            return [{
                    "tag": "1",
                    "n": 1
                }, {
                    "tag": "4",
                    "n": 4
                }, {
                    "tag": "20",
                    "n": 20
                }];
        }
        function test_tilesForEachParticipant(data) {
            addPeople(data.n);
            tryCompare(content.grid.model, "size", data.n);
            tryVerify(function () {
                return tiles().length === data.n;
            });
            var names = {};
            var list = tiles();
            for (var i = 0; i < list.length; ++i) {
                var t = list[i];
                verify(t.width > 0 && t.height > 0);
                verify(t.x >= 0 && t.y >= 0, "tile inside the grid");
                verify(t.x + t.width <= content.grid.width + 1 && t.y + t.height <= content.grid.height + 1);
                for (var j = 0; j < i; ++j) {
                    var o = list[j];
                    var apart = t.x >= o.x + o.width || o.x >= t.x + t.width || t.y >= o.y + o.height
                            || o.y >= t.y + t.height;
                    verify(apart, "tiles " + i + " and " + j + " overlap");
                }
                tryVerify(function () {
                    return t.element !== null;
                });
                // The label's loader is asynchronous: it can be in the tree
                // before its text is bound.
                var label = null;
                tryVerify(function () {
                    label = findChild(t.element, "nameLabel");
                    return label !== null && label.text !== "";
                });
                names[label.text] = true;
            }
            compare(Object.keys(names).length, data.n, "every participant has a tile of their own");
        }

        function test_aloneTileIsCentredAndNotTallerThanTwoThirds() {
            addPeople(1);
            tryVerify(function () {
                return tiles().length === 1;
            });
            var stage = content.stage;
            var rowHeight = stage.height - 32;
            fuzzyCompare(content.grid.height, rowHeight / 1.5, 1);
            var tile = tiles()[0];
            var centre = content.grid.mapToItem(stage, tile.x, tile.y + tile.height / 2).y;
            fuzzyCompare(centre, stage.height / 2, 2);
        }

        function test_gridSettings_data() {
            return [{
                    "tag": "1 alone",
                    "n": 1,
                    "media": 0,
                    "spacing": 8,
                    "bigVips": false,
                    "centre": true,
                    "twoThirds": true,
                    "fifth": false
                }, {
                    "tag": "12 without media",
                    "n": 12,
                    "media": 0,
                    "spacing": 8,
                    "bigVips": false,
                    "centre": true,
                    "twoThirds": false,
                    "fifth": false
                }, {
                    "tag": "13 without media",
                    "n": 13,
                    "media": 0,
                    "spacing": 8,
                    "bigVips": true,
                    "centre": true,
                    "twoThirds": false,
                    "fifth": false
                }, {
                    "tag": "32",
                    "n": 32,
                    "media": 0,
                    "spacing": 8,
                    "bigVips": true,
                    "centre": true,
                    "twoThirds": false,
                    "fifth": false
                }, {
                    "tag": "33",
                    "n": 33,
                    "media": 0,
                    "spacing": 4,
                    "bigVips": true,
                    "centre": true,
                    "twoThirds": false,
                    "fifth": false
                }, {
                    "tag": "1 with media",
                    "n": 1,
                    "media": 1,
                    "spacing": 8,
                    "bigVips": true,
                    "centre": false,
                    "twoThirds": false,
                    "fifth": true
                }];
        }
        function test_gridSettings(data) {
            addPeople(data.n);
            tryCompare(userModel, "size", data.n);
            if (data.media > 0)
                useFakeMedia(data.media);
            tryCompare(content, "mediaShown", data.media > 0);
            compare(content.grid.spacing, Qt.size(data.spacing, data.spacing));
            compare(content.grid.bigVips, data.bigVips);
            compare(content.grid.centerVertically, data.centre);
            var rowWidth = content.stage.width - 32;
            var rowHeight = content.stage.height - 32;
            tryVerify(function () {
                return Math.abs(content.grid.height - (data.twoThirds ? rowHeight / 1.5 : rowHeight)) <= 1;
            }, 5000, "grid height " + content.grid.height);
            if (data.fifth)
                fuzzyCompare(content.grid.width, rowWidth * 0.2, 1);
            else
                fuzzyCompare(content.grid.width, rowWidth, 1);
            verify(content.mediaArea.visible === (data.media > 0));
        }

        function test_narrowStageHidesMedia_data() {
            return [{
                    "tag": "399",
                    "width": 399,
                    "shown": false
                }, {
                    "tag": "400",
                    "width": 400,
                    "shown": true
                }];
        }
        function test_narrowStageHidesMedia(data) {
            addPeople(2);
            content.width = data.width + content.sidebar.width;
            useFakeMedia(1);
            tryCompare(content, "mediaShown", data.shown);
            compare(content.mediaArea.visible, data.shown);
            // Without the media area the tiles take the whole row.
            if (!data.shown)
                fuzzyCompare(content.grid.width, data.width - 32, 1);
        }

        function test_oneSourceOpensItAndHidesTheStrip() {
            var fake = useFakeMedia(1);
            var display = content.displayManager;
            tryVerify(function () {
                return display.activeComponent === fakeDisplay;
            });
            compare(fake.activations, 1);
            compare(display.activeData, fake);
            tryCompare(display.loader, "visible", true);
            compare(display.loader.item.itemData, fake);
            compare(fake.active, false, "previews stay off with a single source");
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", -content.mediaReceiver.height);

            fake.modelSize = 2;
            compare(content.mediaReceiver.mediaCount, 2);
            compare(fake.active, true);
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", 0);
        }

        function test_endedDisplayUnloadsAndNextSourceOpens() {
            var fake = useFakeMedia(2);
            var display = content.displayManager;
            tryVerify(function () {
                return display.activeComponent === fakeDisplay;
            });
            display.loader.item.requestDeactivate();
            compare(display.activeComponent, null);
            compare(display.loader.item, null);
            // The receiver lost its selection with the ended source and is
            // asked again once its number of sources changes.
            fake.selected = null;
            fake.modelSize = 1;
            tryVerify(function () {
                return display.activeComponent === fakeDisplay;
            });
            compare(fake.activations, 2);
        }

        function test_shareButtonOpensAndClosesTheRegionWindow() {
            var share = content.titlebar.shareButton;
            compare(content.regionSelect.active, false);
            mouseClick(share);
            tryCompare(content.regionSelect, "active", true);
            compare(share.remoteChecked, true);
            verify(content.regionSelect.item.visible);
            mouseClick(findChild(content.regionSelect.item.contentItem, "startButton"));
            compare(app.avManager.videoScreenInputEnabled, true);

            mouseClick(share);
            compare(content.regionSelect.active, false);
            compare(share.remoteChecked, false);
            compare(app.avManager.videoScreenInputEnabled, false, "closing the window ends the share");

            // Sharing no longer allowed closes the window too.
            mouseClick(share);
            tryCompare(content.regionSelect, "active", true);
            app.avManager.screenInputPossible = false;
            compare(content.regionSelect.active, false);
            app.avManager.screenInputPossible = true;
        }

        function test_clickBesideAnOpenAppClosesIt() {
            var menu = content.sidebar.sidebarMenu;
            compare(content.clickCatcher.enabled, false);
            menu.selectIndex(0);
            compare(content.clickCatcher.enabled, true);
            tryCompare(content.sidebar.sidebarCover, "expanded", true);
            // Inside the open app nothing closes it.
            var cover = content.sidebar.sidebarCover;
            mouseClick(cover, cover.width / 2, cover.height - 5);
            compare(menu.selectedModelIndex, 0);
            mouseClick(content.stage, content.stage.width - 20, content.stage.height / 2);
            compare(menu.selectedModelIndex, -1);
            compare(menu.userTrigger, true, "the user closed it, so it slides");
            compare(content.clickCatcher.enabled, false);
        }

        function test_sidebarSide_data() {
            return [{
                    "tag": "left",
                    "anchor": "left"
                }, {
                    "tag": "right",
                    "anchor": "right"
                }];
        }
        function test_sidebarSide(data) {
            app.settings.sidebarAnchor.value = data.anchor;
            var sidebar = content.sidebar;
            compare(sidebar.anchor, data.anchor);
            var stageLeft = content.stage.mapToItem(content, 0, 0).x;
            if (data.anchor === "left") {
                compare(sidebar.x, 0);
                fuzzyCompare(stageLeft, sidebar.width, 1);
            } else {
                fuzzyCompare(sidebar.x + sidebar.width, content.width, 1);
                fuzzyCompare(stageLeft, 0, 1);
                fuzzyCompare(content.stage.width, content.width - sidebar.width, 1);
            }
            compare(content.titlebar.indicatorMargin, 0);
            sidebar.sidebarMenu.selectIndex(0);
            tryCompare(sidebar.sidebarCover, "expanded", true);
            // The title bar's indicators move out from under an open app on the right.
            compare(content.titlebar.indicatorMargin, data.anchor === "right" ? sidebar.sidebarCover.width : 0);
            sidebar.sidebarMenu.selectIndex(-1);
            app.settings.sidebarAnchor.value = "left";
        }

        // Every part in its place on the given side: the sidebar as wide as its
        // menu and pinned area at the room's edge, the pinned area at the
        // window edge, the open cover next to it, the menu next to the cover,
        // the stage beside the sidebar, and the edge lines as thin as drawn.
        function checkSidebarOn(side) {
            var sidebar = content.sidebar;
            var menu = sidebar.sidebarMenu;
            var pinned = sidebar.sidebarStatic;
            var cover = sidebar.sidebarCover;
            var one = content.units.dp(1);
            fuzzyCompare(sidebar.width, menu.width + pinned.width, 1, side + ": sidebar width");
            verify(pinned.width > 0 && menu.width > 0);
            var stageLeft = content.stage.mapToItem(content, 0, 0).x;
            fuzzyCompare(content.stage.width, content.width - sidebar.width, 1, side + ": stage width");
            if (side === "left") {
                fuzzyCompare(sidebar.x, 0, 1, "sidebar at the left edge");
                fuzzyCompare(pinned.x, 0, 1);
                fuzzyCompare(cover.x, pinned.x + pinned.width, 1);
                fuzzyCompare(menu.x, cover.x + cover.width, 1);
                fuzzyCompare(stageLeft, sidebar.width, 1);
            } else {
                fuzzyCompare(sidebar.x + sidebar.width, content.width, 1, "sidebar at the right edge");
                fuzzyCompare(pinned.x + pinned.width, sidebar.width, 1);
                fuzzyCompare(cover.x + cover.width, pinned.x, 1);
                fuzzyCompare(menu.x + menu.width, cover.x, 1);
                fuzzyCompare(stageLeft, 0, 1);
            }
            var menuEdge = findChild(menu, "menuEdge");
            var staticEdge = findChild(pinned, "staticEdge");
            compare(menuEdge.width, one, side + ": the menu's edge line stays a line");
            fuzzyCompare(menuEdge.x, side === "right" ? 0 : menu.width - one, 0.5);
            compare(staticEdge.width, one);
            fuzzyCompare(staticEdge.x, side === "right" ? 0 : pinned.width - one, 0.5);
            // The first entry's app is pinned: its bar shows.
            var bar = findChild(menu, "selectionBar");
            verify(bar.visible);
            compare(bar.width, content.units.dp(3));
            fuzzyCompare(bar.x, side === "right" ? menu.width - bar.width : 0, 0.5);
        }

        // Switched while the room is shown, with one app pinned and another
        // open: everything moves to the other side and back, each time.
        function test_sidebarSwitchedWhileRunning() {
            var sidebar = content.sidebar;
            tryVerify(function () {
                return sidebar.sidebar.holders.length > 1 && sidebar.sidebar.holders.every(function (h) {
                    return h.app && h.app.ready;
                });
            }, 20000, "every app is spawned and loaded");
            sidebar.sidebar.holders[0].app.pin();
            tryCompare(sidebar.sidebarStatic.items, "length", 1);
            sidebar.sidebarMenu.selectIndex(1);
            tryCompare(sidebar.sidebarCover, "expanded", true);
            checkSidebarOn("left");
            ["right", "left", "right", "left"].forEach(function (side) {
                app.settings.sidebarAnchor.value = side;
                compare(sidebar.anchor, side);
                checkSidebarOn(side);
            });
            sidebar.sidebar.holders[0].app.unpin();
            sidebar.sidebarMenu.selectIndex(-1);
        }

        // A text field the user typed into keeps the keyboard only while it is
        // shown: once its app closes, Ctrl+A is the microphone's again.
        function test_closedAppsFieldGivesUpTheKeyboard_data() {
            return [{
                    "tag": "participant search",
                    "index": 0,
                    "field": function (a) {
                        return a.searchField.textField;
                    }
                }, {
                    "tag": "chat message",
                    "index": 1,
                    "field": function (a) {
                        return a.input.input.textEditItem;
                    }
                }];
        }
        function test_closedAppsFieldGivesUpTheKeyboard(data) {
            var sidebar = content.sidebar;
            var menu = sidebar.sidebarMenu;
            tryVerify(function () {
                var h = sidebar.sidebar.holders[data.index];
                return h && h.app && h.app.ready;
            }, 20000);
            var appItem = sidebar.sidebar.holders[data.index].app;
            menu.selectIndex(data.index);
            tryCompare(sidebar.sidebarCover, "expanded", true);
            var field = data.field(appItem);
            tryVerify(function () {
                return field.visible && field.width > 0;
            });
            mouseClick(field);
            tryCompare(field, "activeFocus", true);

            menu.selectIndex(-1);
            tryCompare(appItem, "active", false);
            compare(field.activeFocus, false, "a closed app's field holds no keyboard");
            var mic = app.avManager.audioInputEnabled;
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(app.avManager.audioInputEnabled, !mic, "Ctrl+A toggled the microphone");
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(app.avManager.audioInputEnabled, mic);
        }

        // A pinned app stays active, so its field keeps the keyboard it was
        // given: typing into it is the user's, Ctrl+A there selects the text.
        // A click on the stage or a tile hands the application shortcuts back.
        function test_clickBesideAPinnedAppGivesTheShortcutsBack_data() {
            var search = function (a) {
                return a.searchField.textField;
            };
            var chat = function (a) {
                return a.input.input.textEditItem;
            };
            return [{
                    "tag": "participant search, then the stage",
                    "index": 0,
                    "field": search,
                    "target": "stage"
                }, {
                    "tag": "participant search, then a tile",
                    "index": 0,
                    "field": search,
                    "target": "tile"
                }, {
                    "tag": "chat message, then the stage",
                    "index": 1,
                    "field": chat,
                    "target": "stage"
                }, {
                    "tag": "chat message, then a tile",
                    "index": 1,
                    "field": chat,
                    "target": "tile"
                }];
        }
        function test_clickBesideAPinnedAppGivesTheShortcutsBack(data) {
            addPeople(2);
            var sidebar = content.sidebar;
            tryVerify(function () {
                var h = sidebar.sidebar.holders[data.index];
                return h && h.app && h.app.ready;
            }, 20000);
            var appItem = sidebar.sidebar.holders[data.index].app;
            appItem.pin();
            tryCompare(sidebar.sidebarStatic.items, "length", 1);
            tryCompare(appItem, "active", true);
            compare(sidebar.sidebarMenu.selectedModelIndex, -1, "pinned, not open in the cover");
            var field = data.field(appItem);
            tryVerify(function () {
                return field.visible && field.width > 0;
            });
            mouseClick(field);
            tryCompare(field, "activeFocus", true);
            keyClick(Qt.Key_H);
            keyClick(Qt.Key_I);
            compare(field.text, "hi", "the field takes the typing");
            var mic = app.avManager.audioInputEnabled;
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(app.avManager.audioInputEnabled, mic, "inside the field Ctrl+A is select-all");

            var target = content.stage;
            if (data.target === "tile") {
                tryVerify(function () {
                    return tiles().length === 2;
                });
                target = tiles()[0];
            }
            mouseClick(target, target.width / 2, target.height / 2);
            compare(field.activeFocus, false, "the click took the keyboard from the pinned app");
            compare(appItem.active, true, "the pinned app stays");
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(app.avManager.audioInputEnabled, !mic, "Ctrl+A toggled the microphone");
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(app.avManager.audioInputEnabled, mic);
            compare(field.text, "hi", "no key reached the field");
            // Clicking into the field again gives it the keyboard again.
            mouseClick(field);
            tryCompare(field, "activeFocus", true);
            appItem.unpin();
            tryCompare(sidebar.sidebarStatic.items, "length", 0);
            sidebar.sidebarMenu.selectIndex(-1);
        }

        // A notice (the reset's "Default settings restored") stands over what
        // an open app leaves of the stage, on either side and with an app
        // pinned; where that part is narrower than the notice, the notice
        // keeps to the stage's far edge, out from under the app.
        function test_noticeOverThePartOfTheStageInView_data() {
            return [{
                    "tag": "left, one pinned, settings open",
                    "anchor": "left",
                    "pinned": true,
                    "open": true,
                    "width": 1280,
                    "fits": true
                }, {
                    "tag": "right, one pinned, settings open",
                    "anchor": "right",
                    "pinned": true,
                    "open": true,
                    "width": 1280,
                    "fits": true
                }, {
                    "tag": "left, settings open",
                    "anchor": "left",
                    "pinned": false,
                    "open": true,
                    "width": 1280,
                    "fits": true
                }, {
                    "tag": "right, nothing open",
                    "anchor": "right",
                    "pinned": false,
                    "open": false,
                    "width": 1280,
                    "fits": true
                }, {
                    "tag": "left, one pinned, settings open, narrow",
                    "anchor": "left",
                    "pinned": true,
                    "open": true,
                    "width": 1000,
                    "fits": false
                }, {
                    "tag": "right, one pinned, settings open, narrow",
                    "anchor": "right",
                    "pinned": true,
                    "open": true,
                    "width": 1000,
                    "fits": false
                }];
        }
        function test_noticeOverThePartOfTheStageInView(data) {
            app.settings.sidebarAnchor.value = data.anchor;
            content.width = data.width;
            var sidebar = content.sidebar;
            tryVerify(function () {
                return sidebar.sidebar.holders.length > 1 && sidebar.sidebar.holders.every(function (h) {
                    return h.app && h.app.ready;
                });
            }, 20000, "every app is spawned and loaded");
            if (data.pinned) {
                sidebar.sidebar.holders[0].app.pin();
                tryCompare(sidebar.sidebarStatic.items, "length", 1);
            }
            if (data.open) {
                sidebar.sidebarMenu.selectIndex(5);
                tryCompare(sidebar.sidebarCover, "expanded", true);
            }
            var bar = content.snackbar;
            bar.show("Default settings restored");
            tryCompare(bar, "visible", true);

            // The menu's edge towards the stage is where the sidebar ends,
            // with or without the cover open before it.
            var stageLeft = content.stage.mapToItem(content, 0, 0).x;
            var stageRight = stageLeft + content.stage.width;
            var menu = sidebar.sidebarMenu;
            var menuLeft = menu.mapToItem(content, 0, 0).x;
            var shownLeft = data.anchor === "left" ? menuLeft + menu.width : stageLeft;
            var shownRight = data.anchor === "left" ? stageRight : menuLeft;
            compare(shownRight - shownLeft >= bar.width, data.fits, "room for the notice");
            var barLeft = bar.mapToItem(content, 0, 0).x;
            var barRight = barLeft + bar.width;
            if (data.fits) {
                verify(barLeft >= shownLeft - 1 && barRight <= shownRight + 1,
                       "notice " + barLeft + "-" + barRight + " in view " + shownLeft + "-" + shownRight);
                fuzzyCompare(barLeft + bar.width / 2, (shownLeft + shownRight) / 2, 1);
            } else if (data.anchor === "left") {
                fuzzyCompare(barRight, stageRight, 1);
            } else {
                fuzzyCompare(barLeft, stageLeft, 1);
            }

            if (data.pinned)
                sidebar.sidebar.holders[0].app.unpin();
            sidebar.sidebarMenu.selectIndex(-1);
            app.settings.sidebarAnchor.value = "left";
        }

        // At the window's minimum size the menu's top group is taller than its
        // room: a cue shows at the edge beyond which entries lie, and a click
        // on it brings each of them into view, where a click opens it.
        function test_shortMenuShowsWhatLiesBeyondItsEdge_data() {
            return [{
                    "tag": "plain",
                    "dev": false,
                    "entries": [0, 1]
                }, {
                    "tag": "developer",
                    "dev": true,
                    "entries": [0, 1, 2, 3]
                }];
        }
        function test_shortMenuShowsWhatLiesBeyondItsEdge(data) {
            App.devMode = data.dev;
            content.width = 320;
            content.height = 240;
            var menu = content.sidebar.sidebarMenu;
            var area = findChild(menu, "topGroupArea");
            var above = findChild(menu, "moreAbove");
            var below = findChild(menu, "moreBelow");
            var inView = function (index) {
                var e = menu.entryItem(index);
                var y = e.mapToItem(area, 0, 0).y;
                return e.visible && y >= -0.5 && y + e.height <= area.height + 0.5;
            };
            try {
                tryVerify(function () {
                    return area.contentHeight > area.height;
                }, 5000, "the top group is taller than its room");
                var last = data.entries[data.entries.length - 1];
                verify(!inView(last));
                verify(below.visible, "a cue says more lies below");
                verify(!above.visible);
                var cueY = below.mapToItem(menu, 0, 0).y;
                verify(cueY + below.height <= area.y + area.height + 0.5 && cueY >= area.y, "the cue is in the group");

                for (var i = 0; i < data.entries.length; ++i) {
                    var index = data.entries[i];
                    for (var clicks = 0; !inView(index) && clicks < 8; ++clicks)
                        mouseClick(below);
                    verify(inView(index), "entry " + index + " brought into view");
                }
                verify(!below.visible, "nothing more below");
                verify(above.visible, "a cue says more lies above");
                // The entry brought into view opens with a click.
                var e = menu.entryItem(last);
                mouseClick(e, e.width / 2, e.height / 2);
                compare(menu.selectedModelIndex, last);
                menu.selectIndex(-1);
                for (clicks = 0; above.visible && clicks < 8; ++clicks)
                    mouseClick(above);
                verify(inView(data.entries[0]));
                verify(!above.visible);
                verify(below.visible);
            } finally {
                App.devMode = false;
            }
        }

        // On a window narrower than the cover, an open app gets the room
        // beside the menu and no more: its rows' texts end inside the window.
        function test_coverFitsTheWindow_data() {
            return [{
                    "tag": "left, minimum size",
                    "anchor": "left",
                    "width": 320,
                    "full": false
                }, {
                    "tag": "right, minimum size",
                    "anchor": "right",
                    "width": 320,
                    "full": false
                }, {
                    "tag": "left, wide",
                    "anchor": "left",
                    "width": 1280,
                    "full": true
                }];
        }
        function test_coverFitsTheWindow(data) {
            app.settings.sidebarAnchor.value = data.anchor;
            content.width = data.width;
            content.height = 240;
            var sidebar = content.sidebar;
            var cover = sidebar.sidebarCover;
            tryVerify(function () {
                var h = sidebar.sidebar.holders[5];
                return h && h.app && h.app.ready;
            }, 20000);
            sidebar.sidebarMenu.selectIndex(5);
            tryCompare(cover, "expanded", true);
            var settingsApp = sidebar.sidebar.holders[5].app;
            tryCompare(settingsApp, "active", true);
            if (data.full)
                compare(cover.width, content.units.dp(348));
            var left = cover.mapToItem(content, 0, 0).x;
            verify(left >= -0.5 && left + cover.width <= content.width + 0.5,
                   "cover " + left + "+" + cover.width + " in a window " + content.width + " wide");
            var menu = sidebar.sidebarMenu;
            var menuLeft = menu.mapToItem(content, 0, 0).x;
            verify(menuLeft >= -0.5 && menuLeft + menu.width <= content.width + 0.5, "the menu stays in the window");
            ["darkThemeSwitch", "ecoSwitch", "pttSwitch", "leftSidebarSwitch"].forEach(function (name) {
                var row = findChild(settingsApp, name);
                var rowLeft = row.mapToItem(content, 0, 0).x;
                verify(rowLeft >= left - 0.5 && rowLeft + row.width <= left + cover.width + 0.5, name + " in the cover");
                [row.primaryTextElement, row.secondaryTextElement].forEach(function (label) {
                    if (!label.visible)
                        return;
                    var labelLeft = label.mapToItem(content, 0, 0).x;
                    verify(labelLeft + label.width <= left + cover.width + 0.5,
                           name + ": \"" + label.text + "\" ends in the cover");
                });
            });
            sidebar.sidebarMenu.selectIndex(-1);
            app.settings.sidebarAnchor.value = "left";
        }

        // The title bar's indicators sit right of the buttons or not at all,
        // however narrow the room and wherever an open app pushes them; on a
        // wide bar they show.
        function test_indicatorsNeverCoverAButton_data() {
            return [{
                    "tag": "wide",
                    "width": 1600,
                    "height": 800,
                    "open": false,
                    "pinned": false,
                    "shown": true
                }, {
                    "tag": "1000 with an app open",
                    "width": 1000,
                    "height": 800,
                    "open": true,
                    "pinned": false
                }, {
                    "tag": "1280 with one app pinned and one open",
                    "width": 1280,
                    "height": 800,
                    "open": true,
                    "pinned": true
                }, {
                    "tag": "minimum size",
                    "width": 320,
                    "height": 240,
                    "open": false,
                    "pinned": false
                }];
        }
        function test_indicatorsNeverCoverAButton(data) {
            app.settings.sidebarAnchor.value = "right";
            app.avManager.cameraQuality.hqEnabled = true;
            app.avManager.audioOutputOpen = false;
            content.width = data.width;
            content.height = data.height;
            var sidebar = content.sidebar;
            tryVerify(function () {
                return sidebar.sidebar.holders.length > 1 && sidebar.sidebar.holders.every(function (h) {
                    return h.app && h.app.ready;
                });
            }, 20000, "every app is spawned and loaded");
            if (data.pinned) {
                sidebar.sidebar.holders[0].app.pin();
                tryCompare(sidebar.sidebarStatic.items, "length", 1);
            }
            if (data.open) {
                sidebar.sidebarMenu.selectIndex(1);
                tryCompare(sidebar.sidebarCover, "expanded", true);
            }
            var bar = content.titlebar;
            var indicators = bar.indicators;
            var share = bar.shareButton;
            tryVerify(function () {
                return indicators.width > 0 && bar.indicatorMargin === (data.open ? sidebar.sidebarCover.width : 0);
            });
            var buttonsEnd = share.mapToItem(bar, share.width, 0).x;
            var shown = indicators.visible && indicators.opacity > 0;
            if (shown)
                verify(indicators.x >= buttonsEnd, "indicators at " + indicators.x + ", buttons end at " + buttonsEnd);
            if (data.shown !== undefined)
                compare(shown, data.shown);

            // The menu's two groups stay apart.
            var menu = sidebar.sidebarMenu;
            var top = findChild(menu, "topGroupArea");
            var bottom = findChild(menu, "bottomGroup");
            verify(top.y + top.height <= bottom.y - content.units.dp(4), "groups apart");

            if (data.pinned)
                sidebar.sidebar.holders[0].app.unpin();
            sidebar.sidebarMenu.selectIndex(-1);
            app.avManager.cameraQuality.hqEnabled = false;
            app.avManager.audioOutputOpen = true;
            app.settings.sidebarAnchor.value = "left";
        }

        function test_stageLabelShowsGridSize() {
            addPeople(2);
            tryVerify(function () {
                return tiles().length === 2;
            });
            var label = null;
            var children = content.stage.children;
            for (var i = 0; i < children.length; ++i) {
                if (String(children[i].text).indexOf("VGrid: ") === 0)
                    label = children[i];
            }
            verify(label);
            compare(label.text, "VGrid: " + Math.floor(content.grid.width) + "x" + Math.floor(content.grid.height));
            app.config.stageDevInfoLabel = false;
            compare(label.visible, false);
            app.config.stageDevInfoLabel = true;
        }
    }
}
