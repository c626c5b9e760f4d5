import QtQuick 2.15
import QtTest 1.15
import zediva 1.0
import Orbelle.Base 1.0
import App.Ostrel 1.0 as Ostrel

// A room of a thousand participants over a real participant model. Once the
// roster is in and shown, nothing changes, so no view may make or drop a
// delegate: a view whose layout never settles does so on every frame and
// keeps a core busy for as long as the room is open.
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
        id: tc

        name: "LargeRoom"
        when: windowShown

        readonly property int people: 1000

        function init() {
            OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
            app.settings.sidebarAnchor.value = "left";
        }
        function cleanup() {
            roomFixture.clear();
            OrbelleGlobals.dpMultiplier = 1.4;
        }

        function tiles(content) {
            var out = [];
            var children = content.grid.children;
            for (var i = 0; i < children.length; ++i) {
                if (children[i].objectName === "tile")
                    out.push(children[i]);
            }
            return out;
        }
        // The participant list, open in the sidebar as a user would have it.
        function userList(content) {
            var holders = content.sidebar.sidebar.holders;
            for (var i = 0; i < holders.length; ++i) {
                var a = holders[i].app;
                if (a && a.hasOwnProperty("searchField"))
                    return a;
            }
            return null;
        }
        // Every row the list shows has its content loaded (rows load
        // asynchronously and take their height only then).
        function rowsLoaded(list) {
            var rows = list.contentItem.children;
            if (rows.length === 0)
                return false;
            for (var i = 0; i < rows.length; ++i) {
                if (rows[i].hasOwnProperty("loader") && rows[i].visible && !rows[i].item)
                    return false;
            }
            return true;
        }

        // Delegates enter and leave their view's item tree, so the changes
        // to the children of a view count every delegate made or dropped.
        function countChildren(view) {
            var counter = {
                "changes": 0
            };
            counter.add = function () {
                ++counter.changes;
            };
            view.childrenChanged.connect(counter.add);
            counter.stop = function () {
                view.childrenChanged.disconnect(counter.add);
            };
            return counter;
        }

        function test_aThousandParticipantsSettle() {
            var content = createTemporaryObject(contentComponent, app);
            verify(content);
            var users = null;
            tryVerify(function () {
                users = userList(content);
                return users !== null && users.ready;
            }, 20000, "the participant list is there");
            content.sidebar.sidebarMenu.selectIndex(users.assignedIndex);
            var grid = countChildren(content.grid);
            var rows = countChildren(users.listView.contentItem);

            for (var i = 0; i < people; ++i)
                roomFixture.addUser("u" + i, "person " + (10000 + i), {
                        "city": "town " + (i % 37)
                    });
            tryCompare(content.grid.model, "size", people);
            tryCompare(users.listView, "count", people, 20000);
            tryVerify(function () {
                var t = tiles(content);
                if (t.length !== people)
                    return false;
                for (var j = 0; j < t.length; ++j) {
                    if (t[j].width <= 0 || !t[j].element)
                        return false;
                }
                return rowsLoaded(users.listView);
            }, 60000, "every tile and every listed row is shown");
            compare(grid.changes, people, "one tile made per participant");
            // The list shows a few dozen rows; making rows for the whole room
            // and dropping them as they load is the fault.
            var inView = Math.ceil(users.listView.height / users.listView.contentItem.children[0].height);
            verify(rows.changes <= 3 * inView, "rows made for " + inView + " in view: " + rows.changes);

            grid.changes = 0;
            rows.changes = 0;
            wait(1000);
            grid.stop();
            rows.stop();
            compare(grid.changes, 0, "tiles made or dropped in a quiet second");
            compare(rows.changes, 0, "list rows made or dropped in a quiet second");
        }
    }
}
