import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import App.Ostrel.Components.Sidebar.App 1.0

// The messenger's rows under a real pointer: a follow-up message shows its
// time only while the pointer is on that row, wherever the pointer rests
// while messages arrive, and the time stays inside its column. The test
// case stands in for the main window (id `app`): the messenger at its left,
// a stage beside it.
TestCase {
    id: app

    name: "ChatRows"
    visible: true
    width: 800
    height: 600
    when: windowShown

    function dTr(context, id) {
        return qsTranslate(context, id);
    }

    Component {
        id: roomComponent

        Item {
            property alias messenger: _messenger
            property alias stage: _stage

            anchors.fill: parent

            Messenger {
                id: _messenger

                // As the sidebar's cover holds the open app.
                __inCover: true
                width: 348
                height: parent.height
            }
            Item {
                id: _stage

                anchors.left: _messenger.right
                anchors.right: parent.right
                height: parent.height
            }
        }
    }

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        shellTest.clearUsers();
        shellTest.clearChats();
        shellTest.addUser("a", {
                "name": "Anna"
            });
        // The pointer starts outside the window's content.
        mouseMove(app, app.width - 1, app.height - 1);
    }
    function cleanup() {
        shellTest.clearChats();
        OrbelleGlobals.dpMultiplier = 1.4;
    }

    function makeRoom() {
        var room = createTemporaryObject(roomComponent, app);
        verify(room);
        return room;
    }
    // Messages of one sender a millisecond apart, so that they keep their order
    // and form one group: every one after the first is a follow-up row.
    function addMessages(from, count) {
        for (var i = from; i < from + count; ++i) {
            var sent = Date.now();
            while (Date.now() === sent) {}
            shellTest.addChat("c" + i, "a", "message " + i);
        }
    }
    // The rows' hover times, by row index, for the rows the list has made.
    function hoverTimes(list) {
        var times = [];
        for (var i = 0; i < list.count; ++i) {
            var w = list.itemAtIndex(i);
            var t = w && w.item ? findChild(w.item, "hoverTime") : null;
            if (t)
                times.push({
                        "row": i,
                        "wrapper": w,
                        "time": t
                    });
        }
        return times;
    }
    // Indexes of the rows that show their time.
    function rowsShowingTime(list) {
        return hoverTimes(list).filter(function (h) {
            return h.time.visible;
        }).map(function (h) {
            return h.row;
        });
    }
    // The index of the row under a point of the list, -1 for none.
    function rowAt(list, x, y) {
        var times = hoverTimes(list);
        for (var i = 0; i < times.length; ++i) {
            var p = times[i].wrapper.mapFromItem(list, x, y);
            if (p.y >= 0 && p.y < times[i].wrapper.height)
                return times[i].row;
        }
        return -1;
    }
    // Draws two frames after the list has laid itself out. Rows that moved
    // under a resting pointer learn of it when the window next draws (the
    // window sends a hover event of its own then); a change of the ticker
    // makes sure that it draws.
    Rectangle {
        id: _ticker

        width: 1
        height: 1
    }
    function settle(list) {
        list.forceLayout();
        var frames = 0;
        var count = function () {
            ++frames;
        };
        app.Window.window.frameSwapped.connect(count);
        for (var n = 1; n <= 2; ++n) {
            _ticker.color = n % 2 ? "red" : "blue";
            tryVerify(function () {
                return frames >= n;
            }, 5000, "the window draws");
        }
        app.Window.window.frameSwapped.disconnect(count);
    }

    // Only the row under the pointer may show its time, as messages arrive
    // one by one and in bursts under a pointer that does not move.
    function test_onlyTheRowUnderARestingPointerShowsItsTime() {
        var room = makeRoom();
        var list = room.messenger.listView;
        addMessages(0, 3);
        tryCompare(list, "count", 3);
        settle(list);
        // On the newest row, at the bottom of the list, left of its text.
        var x = room.messenger.units.dp(30);
        var y = list.height - room.messenger.units.dp(12);
        mouseMove(list, x, y);
        tryVerify(function () {
            return rowsShowingTime(list).length === 1;
        }, 3000, "the row under the pointer shows its time");
        compare(rowsShowingTime(list), [rowAt(list, x, y)]);

        for (var burst = 0; burst < 6; ++burst) {
            addMessages(3 + burst * 4, burst % 2 ? 4 : 1);
            settle(list);
            var under = rowAt(list, x, y);
            var shown = rowsShowingTime(list);
            verify(shown.length <= 1 && (shown.length === 0 || shown[0] === under),
                   "burst " + burst + ": rows showing their time " + JSON.stringify(shown) + ", under the pointer "
                   + under);
        }

        mouseMove(room.stage, room.stage.width / 2, room.stage.height / 2);
        settle(list);
        compare(rowsShowingTime(list), [], "none once the pointer has gone to the stage");
    }

    // The pointer on the text field while others write: the rows that the
    // list makes beneath the field (out of view, under its clip) show nothing.
    function test_noTimeWhileThePointerIsOnTheTextField() {
        var room = makeRoom();
        var list = room.messenger.listView;
        var field = room.messenger.input;
        addMessages(0, 2);
        tryCompare(list, "count", 2);
        settle(list);
        mouseMove(field, field.width / 3, field.height / 2);
        for (var i = 0; i < 24; ++i) {
            addMessages(2 + i, 1);
            if (i % 3 === 0)
                settle(list);
        }
        tryCompare(list, "count", 26);
        settle(list);
        compare(rowsShowingTime(list), [], "no row shows its time");

        mouseMove(room.stage, room.stage.width / 2, room.stage.height / 2);
        settle(list);
        compare(rowsShowingTime(list), []);
    }

    // A follow-up row's time takes the locale's short time without seconds
    // and fits its column, clear of the message text beside it.
    function test_hoverTimeFitsItsColumn() {
        var room = makeRoom();
        var list = room.messenger.listView;
        addMessages(0, 2);
        tryCompare(list, "count", 2);
        settle(list);
        // Row 0 is the newest, a follow-up.
        var row = list.itemAtIndex(0).item;
        var time = findChild(row, "hoverTime");
        verify(time);
        var y = row.mapToItem(list, 0, row.height / 2).y;
        mouseMove(list, room.messenger.units.dp(30), y);
        tryCompare(time, "visible", true);
        verify(/^\d{1,2}[:.]\d\d$/.test(time.text), "a short time without seconds: " + time.text);
        var column = findChild(row, "hoverTime").parent;
        verify(time.contentWidth <= column.width, "time " + time.contentWidth + " wide in a column of "
               + column.width);
        // The message row around the time holds the text as its content.
        var message = time.parent;
        while (message && message.contentItem === undefined)
            message = message.parent;
        var text = message.contentItem;
        var timeRight = time.mapToItem(row, time.contentWidth, 0).x;
        var textLeft = text.mapToItem(row, 0, 0).x;
        verify(timeRight <= textLeft, "the time ends at " + timeRight + ", the text starts at " + textLeft);
    }
}
