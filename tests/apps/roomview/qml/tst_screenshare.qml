import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import App.Ostrel 1.0 as Ostrel
import App.Ostrel.Components.Media.Screenshare 1.0

// Shared screens in the room view with real participants and their relay
// downstreams from a test relay: the first share opens by itself, whether it
// started before the room view was made or after; the strip shows from the
// second, and an ended share gives way to the next.
FakeApp {
    id: app

    Loader {
        id: roomLoader

        anchors.fill: parent
        active: false
        asynchronous: true
        sourceComponent: Ostrel.Content {}
    }
    TestCase {
        name: "Screenshare"
        when: windowShown

        property var content: null

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        }
        function cleanup() {
            closeRoom();
            roomFixture.clear();
            // The next test announces the same participants' screens again.
            tryVerify(function () {
                return roomFixture.downstreamCount() === 0;
            }, 5000, "streams of the participants who left close");
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        // The room view as the main window makes it once the service
        // connects: in an asynchronous loader, so that it is built over
        // several turns of the event loop while the roster is already there.
        function openRoom() {
            roomLoader.active = true;
            tryCompare(roomLoader, "status", Loader.Ready, 20000);
            content = roomLoader.item;
        }
        // The room view goes with the connection when the user switches rooms.
        function closeRoom() {
            content = null;
            roomLoader.active = false;
        }
        // bob plus crowd - 1 others, bob in the middle of the name order.
        function addPeople(crowd) {
            roomFixture.addUser("a", "alice");
            roomFixture.addUser("b", "bob");
            roomFixture.addUser("c", "carol");
            for (var i = 3; i < crowd; ++i)
                roomFixture.addUser("p" + i, "person " + (100 + i));
        }
        function enterRoom() {
            addPeople(3);
            openRoom();
        }

        function share(id, on) {
            roomFixture.setSharing(id, on);
        }

        function shownUser() {
            var data = content.displayManager.activeData;
            return data && data.user ? data.user.name : "";
        }
        // The user of the display that is actually loaded, not only asked for.
        function displayedUser() {
            var display = content.displayManager.loader.item;
            return display && display.user ? display.user.name : "";
        }

        function receiver() {
            var loader = content.mediaReceiver.loaderAt(0);
            return loader ? loader.item : null;
        }

        // Most meetings are joined while someone shares: the share that runs
        // when the room view is made opens just as one that starts later.
        function test_runningShareOpens_data() {
            return [{
                    "tag": "share before the room view",
                    "shareFirst": true,
                    "crowd": 3
                }, {
                    "tag": "share after the room view",
                    "shareFirst": false,
                    "crowd": 3
                }, {
                    "tag": "large room, share before the room view",
                    "shareFirst": true,
                    "crowd": 40
                }, {
                    "tag": "large room, share after the room view",
                    "shareFirst": false,
                    "crowd": 40
                }];
        }
        function test_runningShareOpens(data) {
            addPeople(data.crowd);
            if (data.shareFirst)
                share("b", true);
            openRoom();
            if (!data.shareFirst)
                share("b", true);
            tryCompare(content, "mediaShown", true);
            tryVerify(function () {
                return displayedUser() === "bob";
            }, 5000, "displayed: '" + displayedUser() + "'");
            compare(shownUser(), "bob");
            compare(receiver().selectedItem.user.name, "bob");
        }

        // Switching rooms ends the connection and with it the room view; back
        // in the first room the share still runs and opens again, whether the
        // roster or the room view comes first.
        function test_runningShareOpensAfterARoomSwitch_data() {
            return [{
                    "tag": "roster first",
                    "rosterFirst": true
                }, {
                    "tag": "room view first",
                    "rosterFirst": false
                }];
        }
        function test_runningShareOpensAfterARoomSwitch(data) {
            enterRoom();
            share("b", true);
            tryVerify(function () {
                return displayedUser() === "bob";
            });

            roomFixture.clear();
            closeRoom();
            roomFixture.addUser("d", "dora");
            openRoom();
            wait(100);
            compare(content.mediaShown, false, "nobody shares in the other room");
            compare(content.displayManager.activeComponent, null);

            roomFixture.clear();
            closeRoom();
            if (data.rosterFirst) {
                addPeople(3);
                share("b", true);
                openRoom();
            } else {
                openRoom();
                addPeople(3);
                share("b", true);
            }
            tryVerify(function () {
                return displayedUser() === "bob";
            }, 5000, "displayed: '" + displayedUser() + "'");
        }

        // The spinners among an item's descendants: the kit's ProgressCircle
        // is the item with a painting canvas and a dash.
        function spinners(item) {
            var out = [];
            if (item.hasOwnProperty("dashThickness") && item.hasOwnProperty("canvas"))
                out.push(item);
            for (var i = 0; i < item.children.length; ++i)
                out = out.concat(spinners(item.children[i]));
            return out;
        }
        function runningSpinners(item) {
            return spinners(item).filter(function (s) {
                return s.canvas !== null && s.canvas.running;
            }).length;
        }

        function test_firstShareOpensAlone() {
            enterRoom();
            compare(content.mediaShown, false);
            share("b", true);
            tryCompare(content, "mediaShown", true);
            tryCompare(content.mediaReceiver, "mediaCount", 1);
            tryVerify(function () {
                return shownUser() === "bob";
            });
            compare(receiver().active, false, "no previews run for a single share");
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", -content.mediaReceiver.height);
            // The strip is out of view: a spinner turning there is seen by
            // nobody and keeps the window drawing.
            compare(spinners(receiver()).length, 1);
            compare(runningSpinners(receiver()), 0);
        }

        function test_secondShareBringsTheStrip() {
            enterRoom();
            share("b", true);
            tryVerify(function () {
                return shownUser() === "bob";
            });
            share("a", true);
            tryCompare(content.mediaReceiver, "mediaCount", 2);
            compare(receiver().active, true);
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", 0);
            compare(shownUser(), "bob", "a new share does not take over the display");
            compare(receiver().repeaterCount, 2);
            // In view, the previews spin until their pictures show.
            compare(runningSpinners(receiver()), 2);
        }

        function test_endedShareGivesWayToTheNext_data() {
            return [{
                    "tag": "stops sharing",
                    "leaves": false
                }, {
                    "tag": "leaves the room",
                    "leaves": true
                }];
        }
        function test_endedShareGivesWayToTheNext(data) {
            enterRoom();
            share("b", true);
            share("c", true);
            tryVerify(function () {
                return shownUser() === "bob";
            });
            if (data.leaves)
                roomFixture.removeUser("b");
            else
                share("b", false);
            tryCompare(content.mediaReceiver, "mediaCount", 1);
            tryVerify(function () {
                return shownUser() === "carol";
            }, 5000, "shown: " + shownUser());

            share("c", false);
            tryCompare(content.mediaReceiver, "mediaCount", 0);
            tryCompare(content.displayManager, "activeComponent", null);
            compare(content.mediaShown, false);
        }

        function test_clickOpensAnotherShare() {
            enterRoom();
            share("a", true);
            share("c", true);
            tryVerify(function () {
                return shownUser() === "alice";
            });
            tryCompare(receiver(), "repeaterCount", 2);
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", 0);
            // Previews in name order: alice, then carol.
            var r = receiver();
            var box = r.mapToItem(null, 0, 0);
            var previewWidth = (r.height - 40) * 1.3;
            mouseClick(app, box.x + previewWidth + 16 + previewWidth / 2, box.y + r.height / 2);
            tryVerify(function () {
                return shownUser() === "carol";
            });
        }
    }

    // The shared screen's display on its own, over a preview's data whose
    // decoder has a picture of a given shape.
    Component {
        id: displayComponent

        ScreenshareDisplay {
            width: 400
            height: 300
        }
    }
    Component {
        id: previewData

        QtObject {
            property QtObject user: QtObject {
                property string name: "bob"
                property bool self: false
                property QtObject screenDecoder: QtObject {
                    property size frameSize: Qt.size(0, 0)
                }
                property QtObject screenMarlixDownstream: null
            }
        }
    }
    TestCase {
        name: "ScreenshareName"
        when: windowShown

        property bool darkTheme: true

        function init() {
            darkTheme = Theme.darkTheme;
        }
        function cleanup() {
            Theme.darkTheme = darkTheme;
        }

        // WCAG's contrast ratio, lighter over darker.
        function contrast(a, b) {
            function lum(c) {
                function lin(v) {
                    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
                }
                return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
            }
            var la = lum(a), lb = lum(b);
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
        }

        // The label's corner of a 400 x 300 display: a wide screen leaves it
        // on the bare background, where the name reads at 4.5:1 or better in
        // either theme; a picture of the display's shape covers it, and white
        // stays over a picture.
        function test_nameReadsInTheCorner_data() {
            return [{
                    "tag": "dark, wide screen",
                    "dark": true,
                    "frame": Qt.size(1280, 720),
                    "overPicture": false,
                    "white": true
                }, {
                    "tag": "light, wide screen",
                    "dark": false,
                    "frame": Qt.size(1280, 720),
                    "overPicture": false,
                    "white": false
                }, {
                    "tag": "light, tall screen",
                    "dark": false,
                    "frame": Qt.size(600, 1000),
                    "overPicture": false,
                    "white": false
                }, {
                    "tag": "light, screen of the display's shape",
                    "dark": false,
                    "frame": Qt.size(1024, 768),
                    "overPicture": true,
                    "white": true
                }, {
                    "tag": "dark, screen of the display's shape",
                    "dark": true,
                    "frame": Qt.size(1024, 768),
                    "overPicture": true,
                    "white": true
                }];
        }
        function test_nameReadsInTheCorner(data) {
            Theme.darkTheme = data.dark;
            var preview = createTemporaryObject(previewData, app);
            preview.user.screenDecoder.frameSize = data.frame;
            var display = createTemporaryObject(displayComponent, app, {
                    "itemData": preview
                });
            verify(display.pictureVisible);
            var label = findChild(display, "nameLabel");
            verify(label);
            compare(label.text, "\u2068bob\u2069");
            if (!data.overPicture) {
                var box = Qt.tint(Theme.color.bg_videoElement.hex, Qt.rgba(0, 0, 0, 0.25));
                var text = Qt.tint(box, Qt.rgba(label.color.r, label.color.g, label.color.b, label.opacity));
                verify(contrast(text, box) >= 4.5, "contrast " + contrast(text, box));
            }
            compare(Qt.colorEqual(label.color, "white"), data.white);
            compare(display.labelOverPicture, data.overPicture);
        }
    }
}
