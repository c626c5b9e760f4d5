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
            OrbelleGlobals.dpMultiplier = 120 / (Screen.pixelDensity * 25.4);
            // The shipped default may put it on either side.
            app.settings.sidebarAnchor.value = "left";
            content = createTemporaryObject(contentComponent, app);
            verify(content);
        }
        function cleanup() {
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
