import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import Orbelle.Base 1.0
import App.Ostrel 1.0 as Ostrel

// Shared screens in the room view with real participants and their relay
// downstreams from a test relay: the first share opens by itself, the strip shows from the second, and an ended share gives
// way to the next.
FakeApp {
    id: app

    Component {
        id: contentComponent

        Ostrel.Content {
            width: app.width
            height: app.height
        }
    }
    TestCase {
        name: "Screenshare"
        when: windowShown

        property var content: null

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
            roomFixture.addUser("a", "alice");
            roomFixture.addUser("b", "bob");
            roomFixture.addUser("c", "carol");
            content = createTemporaryObject(contentComponent, app);
            verify(content);
        }
        function cleanup() {
            roomFixture.clear();
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        function share(id, on) {
            roomFixture.setSharing(id, on);
        }

        function shownUser() {
            var data = content.displayManager.activeData;
            return data && data.user ? data.user.name : "";
        }

        function receiver() {
            var loader = content.mediaReceiver.loaderAt(0);
            return loader ? loader.item : null;
        }

        function test_firstShareOpensAlone() {
            compare(content.mediaShown, false);
            share("b", true);
            tryCompare(content, "mediaShown", true);
            tryCompare(content.mediaReceiver, "mediaCount", 1);
            tryVerify(function () {
                return shownUser() === "bob";
            });
            compare(receiver().active, false, "no previews run for a single share");
            tryCompare(content.mediaReceiver.anchors, "bottomMargin", -content.mediaReceiver.height);
        }

        function test_secondShareBringsTheStrip() {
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
}
