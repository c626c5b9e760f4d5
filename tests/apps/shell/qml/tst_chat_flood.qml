import QtQuick 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import App.Ostrel.Components.Sidebar.App 1.0

// The messenger over the real chat model, taking a flood of messages. The
// list keeps rows only for what is in view, so neither its memory nor the
// work of one message grows with the chat; a closed messenger makes none.
// The test case stands in for the main window (id `app`).
TestCase {
    id: app

    name: "ChatFlood"
    visible: true
    width: 600
    height: 700
    when: windowShown

    readonly property int flood: 3000
    // Rows in view at the smallest row height, with room for the list's margins.
    readonly property int rowBound: 120

    function dTr(context, id) {
        return qsTranslate(context, id);
    }

    Component {
        id: messengerComponent

        Messenger {
            // As the sidebar's cover holds the open app.
            __inCover: true
            width: app.width
            height: app.height
        }
    }

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        shellTest.clearUsers();
        shellTest.clearChats();
        shellTest.addUser("a", {
                "name": "Anna"
            });
    }
    function cleanup() {
        shellTest.clearChats();
        OrbelleGlobals.dpMultiplier = 1.4;
    }

    function test_aFloodKeepsRowsForWhatIsInView() {
        var m = createTemporaryObject(messengerComponent, app);
        verify(m);
        var rows = m.listView.contentItem;
        var made = 0;
        var count = function () {
            ++made;
        };
        rows.childrenChanged.connect(count);
        // One burst, as a busy room's event stream delivers it: no turn of
        // the event loop between two messages.
        for (var i = 0; i < flood; ++i)
            shellTest.addChat("c" + i, "a", "message number " + i);
        tryCompare(m.listView, "count", flood);
        tryVerify(function () {
            var newest = m.listView.itemAtIndex(0);
            return newest !== null && newest.item !== null;
        }, 10000, "the newest message is shown");
        verify(made < rowBound, "rows made for the flood: " + made);

        made = 0;
        wait(1000);
        rows.childrenChanged.disconnect(count);
        compare(made, 0, "rows made or dropped once the flood is shown");
        verify(rows.children.length < rowBound, "rows alive: " + rows.children.length);
    }

    // Closed, the messenger is still laid out (out of sight), yet makes no
    // rows however the chat floods; it counts the messages, and shows the
    // newest once opened.
    function test_aClosedMessengerMakesNoRows() {
        var m = createTemporaryObject(messengerComponent, app, {
                "__inCover": false
            });
        verify(m);
        verify(!m.active);
        var rows = m.listView.contentItem;
        var made = 0;
        var count = function () {
            ++made;
        };
        rows.childrenChanged.connect(count);
        for (var i = 0; i < 20; ++i) {
            shellTest.addChats("f", i * 100, 100, "a");
            wait(20);
        }
        compare(m.proxyModel.size, 2000);
        compare(made, 0, "rows made while closed");
        compare(m.listView.count, 0);

        m.__inCover = true;
        tryCompare(m.listView, "count", 2000);
        tryVerify(function () {
            var newest = m.listView.itemAtIndex(0);
            return newest !== null && newest.item !== null && newest.item.chat !== null
                    && newest.item.chat.id === "f1999";
        }, 10000, "the newest message is shown");
        rows.childrenChanged.disconnect(count);
        verify(made > 0 && made < rowBound, "rows made once open: " + made);
    }
}
