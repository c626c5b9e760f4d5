import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import zediva 1.0
import App.Ostrel 1.0
import App.Ostrel.Components.Sidebar 1.0
import App.Ostrel.Components.Sidebar.App 1.0
import App.Ostrel.Components.ListView 1.0
import "../../support/qml"

// The room's sidebar and its apps against the real participant, chat and
// notification models, the real interface settings and configuration, and
// the fake service client. The test case stands in for the main window
// (id `app`), as the apps reach it.
TestCase {
    id: app

    name: "SidebarApps"
    visible: true
    width: 1000
    height: 700
    when: windowShown

    readonly property string usersId: "2765bf9d-35b1-4389-b63b-d980c4048d7f"
    readonly property string settingsId: "2765bf9d-5d61-4d04-a60b-ec453779f79c"
    readonly property string experimentsId: "2765bf9d-aad9-4cbd-bf97-4a5d7fa8e25a"
    property alias settings: _settings
    property alias config: _config
    property QtObject avManager: fakeAv
    readonly property QtObject languageSetting: coreSettings.setting("Language")
    readonly property QtObject vadLevelSetting: coreSettings.setting("VoiceActivationLevel")
    readonly property QtObject deployChannel: coreSettings.setting("DeployChannel")
    readonly property QtObject graylogOutputSetting: coreSettings.setting("GraylogOutput")
    readonly property QtObject verboseLoggingSetting: coreSettings.setting("VerboseLog")
    property int resetSettingsCalls: 0

    function dTr(context, id) {
        return qsTranslate(context, id) + App.languageChangeMarker;
    }
    function resetSettings() {
        ++resetSettingsCalls;
        _settings.reset();
    }

    AppSettings {
        id: _settings
    }
    AppConfig {
        id: _config

        application: App
        settings: _settings
        avManager: fakeAv
    }
    FakeAvManager {
        id: fakeAv
    }

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
        // Settings files of earlier sidebars are written when they go.
        wait(10);
        App.resetForTest();
        shellTest.clearUsers();
        shellTest.clearChats();
        [usersId, settingsId, experimentsId].forEach(function (id) {
            shellTest.removeSettingsFile(id + ".ini");
        });
        _settings.experimentalSetting.value = false;
        _config.easterEggsEnabled = false;
    }

    Component {
        id: sidebarComponent

        Item {
            property alias sidebar: _sidebar

            anchors.fill: parent

            AppSidebar {
                id: _sidebar
            }
        }
    }
    function makeSidebar() {
        var holder = createTemporaryObject(sidebarComponent, app);
        var s = holder.sidebar;
        tryVerify(function () {
            return s.sidebar.holders.length === 6 && s.sidebar.holders.every(function (h) {
                return h.app && h.app.ready;
            });
        }, 20000, "every app is spawned and loaded");
        return s;
    }
    function appOf(s, index) {
        return s.sidebar.holders[index].app;
    }

    function test_entriesShownBySwitches_data() {
        return [{
                "tag": "plain",
                "dev": false,
                "exp": false,
                "shown": [true, true, false, false, false, true]
            }, {
                "tag": "developer",
                "dev": true,
                "exp": false,
                "shown": [true, true, true, true, false, true]
            }, {
                "tag": "experimental",
                "dev": false,
                "exp": true,
                "shown": [true, true, false, false, true, true]
            }];
    }
    function test_entriesShownBySwitches(d) {
        App.devMode = d.dev;
        _settings.experimentalSetting.value = d.exp;
        var s = makeSidebar();
        var shown = [];
        for (var i = 0; i < s.model.count; ++i)
            shown.push(s.model.items[i].display);
        compare(shown, d.shown);
        compare(s.model.items[0].elementName, "Participants");
        compare(s.model.items[5].elementName, "Settings");
        compare(s.model.items[5].enableCountNotifications, false);
    }

    function test_settingsPulseOnceTheManagerIsComplete() {
        var s = makeSidebar();
        compare(s.model.items[5].enablePulseNotifications, false);
        fakeAv.isComplete = true;
        compare(s.model.items[5].enablePulseNotifications, true);
        fakeAv.isComplete = false;
    }

    function test_pinIsRememberedInTheAppsOwnFile() {
        var s = makeSidebar();
        appOf(s, 5).pin();
        tryCompare(s.sidebarStatic.items, "length", 1);
        compare(s.model.items[5].pinned, true);
        s.parent.destroy();
        wait(10);
        compare(shellTest.readSetting(settingsId + ".ini", "Pin"), true);
        compare(shellTest.readSetting(usersId + ".ini", "Pin"), undefined, "other apps keep their own files");

        var again = makeSidebar();
        tryCompare(again.sidebarStatic.items, "length", 1);
        compare(again.model.items[5].pinned, true);
        verify(appOf(again, 5).active);
    }

    function test_hidingExperimentsUnpinsThem() {
        _settings.experimentalSetting.value = true;
        var s = makeSidebar();
        appOf(s, 4).pin();
        tryCompare(s.sidebarStatic.items, "length", 1);
        _settings.experimentalSetting.value = false;
        tryCompare(s.sidebarStatic.items, "length", 0);
        compare(s.model.items[4].pinned, false);
        compare(s.model.items[4].settings.pinSetting.value, false);
    }

    function test_anchorMirrorsTheSidebar() {
        var s = makeSidebar();
        compare(s.sidebarMenu.x, 0);
        s.anchor = "right";
        s.anchors.right = s.parent.right;
        tryVerify(function () {
            return s.sidebarMenu.x + s.sidebarMenu.width === s.width;
        }, 2000);
    }

    function addPeople(selfCanPromote) {
        shellTest.addUser("me", {
                "self": true,
                "name": "Zoe Self",
                "city": "Ulm",
                "canPromote": selfCanPromote
            });
        shellTest.addUser("a", {
                "name": "Anna",
                "city": "Bremen"
            });
        shellTest.addUser("b", {
                "name": "Bert",
                "city": "Aachen"
            });
        shellTest.addUser("x", {
                "name": "<b>x</b>",
                "city": "Köln"
            });
    }
    // The list once every row has loaded, so rows no longer shift under a click.
    function userListOf(s) {
        var list = appOf(s, 0);
        tryCompare(list.listView, "count", list.proxyModel.size);
        tryVerify(function () {
            return rowTexts(list) !== null;
        }, 3000);
        return list;
    }
    // The rows' names once every row has loaded; the list loads them
    // asynchronously.
    function rowTexts(list) {
        var out = [];
        for (var i = 0; i < list.listView.count; ++i) {
            var w = list.listView.itemAtIndex(i);
            if (!w || !w.item)
                return null;
            // Names are shown isolated (FSI ... PDI); here the order counts.
            out.push(w.item.primaryText.replace(/[\u2068\u2069]/g, ""));
        }
        return out;
    }
    function compareRows(list, expected) {
        tryVerify(function () {
            return JSON.stringify(rowTexts(list)) === JSON.stringify(expected);
        }, 3000, JSON.stringify(rowTexts(list)));
    }
    function rowOf(list, userId) {
        for (var i = 0; i < list.listView.count; ++i) {
            var w = list.listView.itemAtIndex(i);
            if (w && w.item && w.item.user && w.item.user.id === userId)
                return w.item;
        }
        return null;
    }
    // Waits until the item stands still on screen: a click while the cover
    // still slides in lands where the row was, not where it is.
    function waitSettled(item) {
        var last = null;
        tryVerify(function () {
            var p = item.mapToItem(null, 0, 0);
            var still = last !== null && p.x === last.x && p.y === last.y;
            last = p;
            return still && item.visible;
        }, 3000, "the item stands still");
    }
    function rowAt(list, i) {
        var row = null;
        tryVerify(function () {
            var w = list.listView.itemAtIndex(i);
            row = w && w.item ? w.item : null;
            return row !== null;
        }, 3000);
        return row;
    }

    function test_userListSearchesAndSorts() {
        addPeople(false);
        var s = makeSidebar();
        var list = userListOf(s);
        compareRows(list, ["<b>x</b>", "Anna", "Bert", "Zoe Self"]);
        list.searchField.text = "an";
        tryCompare(list.listView, "count", 1);
        compareRows(list, ["Anna"]);
        list.searchField.text = "";
        tryCompare(list.listView, "count", 4);
        list.menuItems.items[1].clicked();
        compare(s.usersSortSetting.value, UserProxyModel.SortCity);
        compare(list.menuItems.items[1].label, "City");
        compareRows(list, ["Bert", "Anna", "<b>x</b>", "Zoe Self"]);
        list.menuItems.items[0].clicked();
        compare(s.usersSlimSetting.value, true);
        tryCompare(rowAt(list, 0), "density", 3);
    }

    function test_namesAreShownAsTheyAre() {
        addPeople(false);
        var s = makeSidebar();
        var list = userListOf(s);
        var row = rowAt(list, 0);
        compare(row.primaryTextElement.textFormat, Text.PlainText);
        compare(row.primaryText, "\u2068<b>x</b>\u2069");
    }

    // A hostile name stays inside its label in the list and in the chat: one
    // line, clipped to the label's box, its direction controls dropped.
    function test_hostileNamesStayInTheirLabels_data() {
        return [{
                "tag": "combining accents",
                "name": "a" + new Array(3001).join("\u0301"),
                "line": "a" + new Array(256).join("\u0301")
            }, {
                "tag": "line breaks",
                "name": "Eve\nsecond\u2028third",
                "line": "Eve second third"
            }, {
                "tag": "right-to-left override",
                "name": "Evil\u202Egnp.exe",
                "line": "Evilgnp.exe"
            }, {
                "tag": "direction marks",
                "name": "Evil\u200Fgnp\u200E.exe\u061C",
                "line": "Evilgnp.exe"
            }];
    }
    function test_hostileNamesStayInTheirLabels(d) {
        shellTest.addUser("h", {
                "name": d.name,
                "city": d.name
            });
        var s = makeSidebar();
        var row = rowAt(userListOf(s), 0);
        compare(row.primaryText, "\u2068" + d.line + "\u2069");
        [row.primaryTextElement, row.secondaryTextElement].forEach(function (label) {
            compare(label.lineCount, 1);
            verify(label.clip);
        });

        var m = messengerOf(s);
        shellTest.addChat("c1", "h", "hello");
        tryCompare(m.listView, "count", 1);
        var sender = null;
        tryVerify(function () {
            sender = findChild(m.listView.itemAtIndex(0), "senderName");
            return sender !== null && sender.text !== "";
        }, 3000, "the sender's name is shown");
        compare(sender.text, "\u2068" + d.line + "\u2069");
        compare(sender.lineCount, 1);
        verify(sender.clip);
    }

    function test_submenuOnlyForWhoMayPromote() {
        addPeople(false);
        var s = makeSidebar();
        s.sidebarMenu.selectIndex(0);
        var list = userListOf(s);
        for (var i = 0; i < 4; ++i) {
            var row = rowAt(list, i);
            compare(row.submenuAvailable, false);
            mouseClick(row);
            compare(row.submenuOpen, false);
            verify(!row.submenu.visible);
        }
    }

    SignalSpy {
        id: permissionSpy

        target: userModel
        signalName: "modifyUserPermissionFlag"
    }

    function test_submenuAsksTheServiceAndOneIsOpen() {
        addPeople(true);
        var s = makeSidebar();
        s.sidebarMenu.selectIndex(0);
        var list = userListOf(s);
        var anna = rowAt(list, 1);
        var bert = rowAt(list, 2);
        waitSettled(anna);
        mouseClick(anna);
        verify(anna.submenuOpen);
        mouseClick(bert);
        verify(bert.submenuOpen);
        verify(!anna.submenuOpen, "one submenu at a time");
        tryVerify(function () {
            return bert.submenu.x + bert.submenu.width <= bert.width + 1 && bert.submenu.visible;
        }, 2000);
        permissionSpy.clear();
        mouseClick(bert.vipButton);
        compare(permissionSpy.count, 1);
        compare(permissionSpy.signalArguments[0][0], "b");
        compare(permissionSpy.signalArguments[0][2], true);
        verify(bert.vipButton.working);
        compare(bert.vipButton.remoteChecked, false, "shown only once the service says so");
        shellTest.addUser("b", {
                "name": "Bert",
                "city": "Aachen",
                "vip": true
            });
        // The update may re-sort the list; find the row again.
        tryVerify(function () {
            bert = rowOf(list, "b");
            return bert && bert.vipButton.remoteChecked;
        }, 3000);
        verify(!bert.vipButton.working);
        s.sidebarMenu.selectIndex(-1);
        tryVerify(function () {
            return !bert.submenuOpen;
        }, 2000, "the list going out of view closes it");
    }

    // Escape closes what lies on top, one thing a press, as popups do: the
    // participants' drop-down menu, then a row's submenu, then the app in the
    // cover. The keyboard in the search field changes nothing.
    function test_escapeClosesTheSubmenuBeforeTheApp_data() {
        return [{
                "tag": "the submenu, then the list",
                "pinned": false,
                "menu": false,
                "search": false,
                "after": ["menu=false submenu= selected=0", "menu=false submenu= selected=-1"]
            }, {
                "tag": "the menu, then the submenu, then the list, from the search field",
                "pinned": false,
                "menu": true,
                "search": true,
                "after": ["menu=false submenu=b selected=0", "menu=false submenu= selected=0",
                    "menu=false submenu= selected=-1"]
            }, {
                "tag": "a pinned list's submenu, then the chat in the cover",
                "pinned": true,
                "menu": false,
                "search": false,
                "after": ["menu=false submenu= selected=1", "menu=false submenu= selected=-1"]
            }];
    }
    function test_escapeClosesTheSubmenuBeforeTheApp(d) {
        addPeople(true);
        var s = makeSidebar();
        var list = appOf(s, 0);
        if (d.pinned) {
            list.pin();
            tryVerify(function () {
                return list.active && s.sidebarStatic.items.length === 1;
            }, 5000, "the list is pinned");
            s.sidebarMenu.selectIndex(1);
        } else {
            s.sidebarMenu.selectIndex(0);
        }
        userListOf(s);
        var bert = rowOf(list, "b");
        waitSettled(bert);
        mouseClick(bert);
        compare(list.openSubmenuUserId, "b");
        if (d.menu)
            list.showCoverMenu = true;
        if (d.search) {
            list.searchField.textField.forceActiveFocus();
            verify(list.searchField.textField.activeFocus);
        }
        var state = function () {
            return "menu=" + list.showCoverMenu + " submenu=" + list.openSubmenuUserId + " selected="
                    + s.sidebarMenu.selectedModelIndex;
        };
        d.after.forEach(function (expected, step) {
            keyClick(Qt.Key_Escape);
            compare(state(), expected, "after Escape " + (step + 1));
        });
        tryVerify(function () {
            return !bert.submenu.visible;
        }, 2000, "the submenu slides shut");
        keyClick(Qt.Key_Escape);
        compare(state(), d.after[d.after.length - 1], "a further Escape changes nothing");
        tryCompare(list, "active", d.pinned, 5000, "a pinned list stays, one in the cover goes");
    }

    // WCAG's contrast ratio of two drawn colours, lighter over darker.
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
    // The colour a button's face shows over the submenu: its background
    // rectangle, at the opacity it is drawn with, over the submenu's colour.
    function buttonFace(submenu, button) {
        function face(item) {
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i];
                if (c.hasOwnProperty("radius") && c.hasOwnProperty("border") && Math.abs(c.width - button.width) < 1)
                    return c;
                var deeper = face(c);
                if (deeper)
                    return deeper;
            }
            return null;
        }
        var rect = face(button);
        verify(rect, "the button's face");
        var c = rect.color;
        return Qt.tint(submenu.color, Qt.rgba(c.r, c.g, c.b, c.a * rect.opacity));
    }

    function test_permissionTogglesOnAndOffAreDistinct_data() {
        return [{
                "tag": "dark",
                "dark": true,
                "slim": false
            }, {
                "tag": "light",
                "dark": false,
                "slim": false
            }, {
                "tag": "dark slim",
                "dark": true,
                "slim": true
            }, {
                "tag": "light slim",
                "dark": false,
                "slim": true
            }];
    }
    function test_permissionTogglesOnAndOffAreDistinct(data) {
        var dark = Theme.darkTheme;
        Theme.darkTheme = data.dark;
        shellTest.addUser("me", {
                "self": true,
                "name": "Zoe Self",
                "canPromote": true
            });
        // A VIP who may not share: one button on, the other off.
        shellTest.addUser("v", {
                "name": "Vera",
                "vip": true
            });
        var s = makeSidebar();
        s.usersSlimSetting.value = data.slim;
        s.sidebarMenu.selectIndex(0);
        var list = userListOf(s);
        var vera = rowOf(list, "v");
        tryCompare(vera, "density", data.slim ? 3 : 1);
        waitSettled(vera);
        mouseClick(vera);
        verify(vera.submenuOpen);
        waitSettled(vera.vipButton);
        compare(vera.vipButton.remoteChecked, true);
        compare(vera.screenshareButton.remoteChecked, false);
        // Plainly distinct: the face or the symbol on it changes by 3:1 or
        // more (waiting out the colour fades).
        function symbol(face, button) {
            var icon = button.themeButtonInfo.iconColorInfo;
            var c = Qt.darker(icon.hex, 1.0);
            return Qt.tint(face, Qt.rgba(c.r, c.g, c.b, icon.opacity));
        }
        tryVerify(function () {
            var on = buttonFace(vera.submenu, vera.vipButton);
            var off = buttonFace(vera.submenu, vera.screenshareButton);
            return contrast(on, off) >= 3
                    || contrast(symbol(on, vera.vipButton), symbol(off, vera.screenshareButton)) >= 3;
        }, 3000, "on and off differ plainly");
        s.usersSlimSetting.value = false;
        Theme.darkTheme = dark;
    }

    function messengerOf(s) {
        s.sidebarMenu.selectIndex(1);
        var m = appOf(s, 1);
        tryVerify(function () {
            return m.active;
        });
        return m;
    }
    function typeAndEnter(m, text) {
        m.input.text = text;
        m.input.input.textEditItem.forceActiveFocus();
        keyClick(Qt.Key_Return);
    }

    // Escape with the keyboard in the chat's text field closes the chat's
    // menu first, then the chat; the field gives the keyboard back.
    function test_escapeClosesTheChatFromItsTextField() {
        var s = makeSidebar();
        var m = messengerOf(s);
        var field = m.input.input.textEditItem;
        mouseClick(m.titleBar.moreButton);
        verify(m.showCoverMenu);
        field.forceActiveFocus();
        verify(field.activeFocus);
        keyClick(Qt.Key_Escape);
        verify(!m.showCoverMenu, "the menu closes");
        compare(s.sidebarMenu.selectedModelIndex, 1, "the chat stays open");
        keyClick(Qt.Key_Escape);
        compare(s.sidebarMenu.selectedModelIndex, -1, "the chat closes");
        tryVerify(function () {
            return !m.active;
        });
        verify(!field.activeFocus);
    }

    function test_blankMessagesAreNotSent() {
        var m = messengerOf(makeSidebar());
        typeAndEnter(m, "   ");
        compare(App.clientService.sentChats.length, 0);
        compare(m.input.text, "");
    }

    function test_messageStaysUntilTheServiceConfirms() {
        App.clientService.connected = true;
        var m = messengerOf(makeSidebar());
        typeAndEnter(m, "hello room");
        compare(App.clientService.sentChats, ["hello room"]);
        verify(m.sending);
        compare(m.input.text, "hello room");
        App.clientService.answerSendChat(false);
        verify(!m.sending);
        compare(m.input.text, "hello room", "a failed send keeps the text");
        typeAndEnter(m, "hello again");
        App.clientService.answerSendChat(true);
        tryCompare(m.input, "text", "", 2000);
    }

    // Whether a row is loaded and wholly inside the list's visible area.
    function rowInView(list, row) {
        var w = list.itemAtIndex(row);
        if (!w || !w.item || w.height <= 0)
            return false;
        var p = w.mapToItem(list, 0, 0);
        return p.y >= -1 && p.y + w.height <= list.height + 1;
    }

    // The user's own message comes into view though the list was scrolled
    // up to older ones, whichever comes first: the service's confirmation or
    // the message itself.
    function test_ownMessageIsBroughtIntoView_data() {
        return [{
                "tag": "confirmed, then back",
                "echoFirst": false
            }, {
                "tag": "back, then confirmed",
                "echoFirst": true
            }];
    }
    function test_ownMessageIsBroughtIntoView(d) {
        App.clientService.connected = true;
        shellTest.addUser("me", {
                "self": true,
                "name": "Zoe Self"
            });
        shellTest.addUser("a", {
                "name": "Anna"
            });
        var m = messengerOf(makeSidebar());
        for (var i = 0; i < 40; ++i)
            shellTest.addChat("c" + i, "a", "message " + i);
        tryCompare(m.listView, "count", 40);
        tryVerify(function () {
            return rowInView(m.listView, 0);
        }, 3000, "the newest at first");
        // Rows far from the view are not made, so the end is where the list
        // estimates it: asked again until the newest is out of view.
        tryVerify(function () {
            m.listView.positionViewAtEnd();
            return !rowInView(m.listView, 0);
        }, 3000, "scrolled up to older messages");

        typeAndEnter(m, "mine");
        if (d.echoFirst)
            shellTest.addChat("own", "me", "mine");
        App.clientService.answerSendChat(true);
        if (!d.echoFirst)
            shellTest.addChat("own", "me", "mine");
        tryCompare(m.listView, "count", 41);
        tryVerify(function () {
            var content = findContent(m.listView.itemAtIndex(0));
            return content !== null && content.contentData === "mine" && rowInView(m.listView, 0);
        }, 3000, "the own message is in view");
    }

    // Every row of a run of one sender keeps the same gap to the next,
    // also after a message that wraps to more lines.
    function test_wrappedMessageKeepsTheGapBelowIt() {
        shellTest.addUser("a", {
                "name": "Anna"
            });
        var m = messengerOf(makeSidebar());
        var longText = "a message long enough to wrap onto a second line and maybe a third one in this narrow panel";
        var messages = ["short one", longText, "short two", "short three"];
        for (var i = 0; i < messages.length; ++i) {
            // A millisecond apart, so that they keep this order.
            var sent = Date.now();
            while (Date.now() === sent) {}
            shellTest.addChat("c" + i, "a", messages[i]);
        }
        tryCompare(m.listView, "count", 4);
        // The rows' text elements, oldest (top) first.
        var texts = [];
        tryVerify(function () {
            texts = [];
            for (var r = 0; r < 4; ++r) {
                var t = findContent(m.listView.itemAtIndex(r));
                if (!t || t.contentData === "")
                    return false;
                texts.push(t);
            }
            texts.sort(function (a, b) {
                return a.mapToItem(m.listView, 0, 0).y - b.mapToItem(m.listView, 0, 0).y;
            });
            return true;
        }, 3000, "every row shows its text");
        var wrapped = texts.filter(function (t) {
            return t.contentData === longText;
        })[0];
        compare(texts.indexOf(wrapped), 1, "oldest at the top");
        tryVerify(function () {
            return wrapped.lineCount > 1;
        }, 3000, "the long message wraps");
        // From the bottom of a row's text to the top of the next row's text.
        function gap(upper) {
            var a = texts[upper].mapToItem(m.listView, 0, texts[upper].height).y;
            var b = texts[upper + 1].mapToItem(m.listView, 0, 0).y;
            return b - a;
        }
        var gaps = [];
        tryVerify(function () {
            gaps = [gap(0), gap(1), gap(2)];
            return Math.abs(gaps[1] - gaps[0]) <= 1 && Math.abs(gaps[2] - gaps[0]) <= 1;
        }, 3000, "equal gaps between the rows' texts");
        verify(gaps[0] > 0);
    }

    function test_aMessageTypedWhileDisconnectedGoesOnReconnect() {
        App.clientService.connected = false;
        App.clientService.sendChatResult = false;
        var m = messengerOf(makeSidebar());
        typeAndEnter(m, "lost words");
        verify(!m.sending);
        compare(m.input.text, "lost words");
        App.clientService.connected = true;
        compare(m.input.text, "");
    }

    function test_chatRowsShowTextAsTextAndLinksAsLinks_data() {
        return [{
                "tag": "img",
                "text": "<img src=x>",
                "shown": "<img src=x>",
                "anchor": ""
            }, {
                "tag": "script",
                "text": "<script>alert(1)</script>",
                "shown": "<script>alert(1)</script>",
                "anchor": ""
            }, {
                "tag": "link",
                "text": "see www.x.org now",
                "shown": "see www.x.org now",
                "anchor": "http://www.x.org"
            }, {
                "tag": "right-to-left override",
                "text": "rtl: \u202Eevil.exe\u202C end",
                "shown": "rtl: evil.exe end",
                "anchor": ""
            }, {
                "tag": "isolate and marks",
                "text": "a \u2067b\u2069 \u200Fc\u200E\u061C",
                "shown": "a b c",
                "anchor": ""
            }, {
                "tag": "bare address",
                "text": "write to user@host.example",
                "shown": "write to user@host.example",
                "anchor": "mailto:user@host.example"
            }, {
                "tag": "mail link with an attachment",
                "text": "mailto:a@b.example?subject=hi&attach=/etc/passwd",
                "shown": "mailto:a@b.example?subject=hi&attach=/etc/passwd",
                "anchor": "mailto:a@b.example?subject=hi"
            }];
    }
    function test_chatRowsShowTextAsTextAndLinksAsLinks(d) {
        shellTest.addUser("a", {
                "name": "Anna"
            });
        var m = messengerOf(makeSidebar());
        shellTest.addChat("c1", "a", d.text);
        tryCompare(m.listView, "count", 1);
        var content;
        tryVerify(function () {
            content = findContent(m.listView.itemAtIndex(0));
            return content !== null;
        }, 3000, "the message text is shown");
        // The row loads asynchronously: its text element can be in the tree
        // before the loader has bound the message text to it.
        tryCompare(content, "contentData", d.shown);
        if (d.anchor !== "")
            verify(content.text.indexOf('<a href="' + d.anchor + '">') >= 0, content.text);
        else
            verify(content.text.indexOf("<img") < 0 && content.text.indexOf("<script") < 0, content.text);
    }
    // The rich text element of a row, wherever the message type put it.
    function findContent(item) {
        if (!item)
            return null;
        if (item.hasOwnProperty("contentData") && item.hasOwnProperty("html"))
            return item;
        for (var i = 0; i < item.children.length; ++i) {
            var c = findContent(item.children[i]);
            if (c)
                return c;
        }
        return null;
    }

    function test_chatCountsWhileClosedAndShowsTheEmptyIcon() {
        shellTest.addUser("a", {
                "name": "Anna"
            });
        var s = makeSidebar();
        var m = appOf(s, 1);
        var icon = findChild(m.contentElement, "emptyChatIcon");
        verify(icon.visible);
        shellTest.addChat("c1", "a", "one");
        shellTest.addChat("c2", "a", "two");
        tryCompare(s.model.items[1], "notificationCount", 2);
        verify(!icon.visible);
        s.sidebarMenu.selectIndex(1);
        tryCompare(s.model.items[1], "notificationCount", 0);
    }

    NotificationContext {
        id: logContext

        name: "log"
        display: false
    }
    function test_notificationRowsMarkTheUrgent_data() {
        return [{
                "tag": "low",
                "priority": NotificationInfo.Priority_Low,
                "bar": "transparent"
            }, {
                "tag": "default",
                "priority": NotificationInfo.Priority_Default,
                "bar": "transparent"
            }, {
                "tag": "high",
                "priority": NotificationInfo.Priority_High,
                "bar": "success"
            }, {
                "tag": "max",
                "priority": NotificationInfo.Priority_Max,
                "bar": "danger"
            }];
    }
    function test_notificationRowsMarkTheUrgent(d) {
        App.devMode = true;
        var s = makeSidebar();
        var log = appOf(s, 2);
        var before = log.listView.count;
        notificationManager.notify(logContext, d.priority, "Title " + d.tag, " ");
        tryCompare(log.listView, "count", before + 1);
        var last;
        tryVerify(function () {
            var w = log.listView.itemAtIndex(log.listView.count - 1);
            last = w && w.item ? w.item : null;
            return last !== null;
        }, 3000);
        compare(last.primaryText, "Title " + d.tag);
        compare(last.secondaryText, "", "a single space says nothing");
        compare(findChild(last, "priorityBar").themeColorInfo, Theme.color[d.bar]);
    }

    function settingsOf(s) {
        s.sidebarMenu.selectIndex(5);
        var st = appOf(s, 5);
        tryVerify(function () {
            return st.active;
        });
        return st;
    }

    // The settings outgrow the window: bring a row into view before clicking it.
    function scrollTo(st, row) {
        st.flickable.contentY = Math.max(0, row.mapToItem(st.flickable.contentItem, 0, 0).y - 100);
    }

    function test_switchFollowsTheSettingNotTheClick() {
        _settings.sidebarAnchor.value = "left";
        var st = settingsOf(makeSidebar());
        var row = findChild(st, "leftSidebarSwitch");
        verify(row.remoteChecked);
        scrollTo(st, row);
        mouseClick(row);
        compare(_settings.sidebarAnchor.value, "right", "the toggle asks for the change");
        compare(row.remoteChecked, false);
        _settings.sidebarAnchor.value = "left";
        compare(row.remoteChecked, true, "and shows what the setting says");

        var mute = findChild(st, "muteSwitch");
        verify(!mute.remoteChecked);
        scrollTo(st, mute);
        mouseClick(mute);
        compare(fakeAv.audioOutputEnabled, false);
        compare(mute.remoteChecked, false, "muted only once the speaker has closed");
        fakeAv.audioOutputOpen = false;
        compare(mute.remoteChecked, true);
        fakeAv.audioOutputOpen = true;
        fakeAv.audioOutputEnabled = true;
    }

    function test_fictionalLanguageOnlyWithEasterEggs() {
        var st = settingsOf(makeSidebar());
        var dropDown = st.languageDropDown;
        compare(dropDown.subtitle, "English");
        mouseClick(dropDown.header);
        verify(dropDown.open);
        var swabian = findChild(dropDown, "language_swg");
        verify(!swabian.visible);
        _config.easterEggsEnabled = true;
        verify(swabian.visible);
        // Rows are clickable where they are once the list has opened.
        tryVerify(function () {
            return dropDown.content.height > 0 && dropDown.content.height === dropDown.content.children[0].implicitHeight;
        }, 3000);
        mouseClick(findChild(dropDown, "language_de"));
        compare(coreSettings.setting("Language").value, "de");
        compare(dropDown.title, "Sprache", "the texts follow the new language");
        dropDown.appActive = false;
        verify(!dropDown.open, "closed when the app goes out of view");
    }

    ListModel {
        id: cameraList

        // What the device filter proxy offers QML.
        readonly property int size: count
    }
    function test_cameraRowFollowsTheCameraList() {
        cameraList.clear();
        cameraList.append({"name": "Pattern 640x480"});
        fakeAv.cameraDeviceModel = cameraList;
        try {
            // The camera was listed before the settings app was made, as at a normal start.
            var st = settingsOf(makeSidebar());
            var row = findChild(st, "cameraDropDown");
            verify(row.enabled);
            compare(row.title, "Camera");
            cameraList.clear();
            verify(!row.enabled);
            compare(row.title, "No camera found");
            cameraList.append({"name": "Pattern 640x480"});
            verify(row.enabled);
        } finally {
            fakeAv.cameraDeviceModel = null;
        }
    }

    function test_resetFromTheMenu() {
        var st = settingsOf(makeSidebar());
        resetSettingsCalls = 0;
        st.menuItems.items[0].clicked();
        compare(resetSettingsCalls, 1);
    }

    // Settings, the title menu, Reset, as a user does it: the action runs,
    // the menu and its mat go, and the settings show the restored values.
    function test_resetClosesTheMenuAndShowsTheRestoredValues() {
        var st = settingsOf(makeSidebar());
        _settings.reset();
        var shipped = _settings.darkTheme.value;
        _settings.darkTheme.value = !shipped;
        var dark = findChild(st, "darkThemeSwitch");
        compare(dark.remoteChecked, !shipped);
        var mat = findChild(st, "menuMat");
        compare(mat.enabled, false);

        mouseClick(st.titleBar.moreButton);
        compare(st.showCoverMenu, true);
        tryCompare(st.coverMenu, "height", st.coverMenu.openHeight);
        compare(mat.enabled, true);
        var reset = st.coverMenu.ownButton(0);
        compare(reset.text, "Reset");
        resetSettingsCalls = 0;
        mouseClick(reset);
        compare(resetSettingsCalls, 1);

        compare(st.showCoverMenu, false, "the menu closes once its action ran");
        compare(mat.enabled, false);
        tryCompare(st.coverMenu, "height", 0);
        tryCompare(mat.children[0], "opacity", 0);
        compare(st.titleBar.moreButton.remoteChecked, false);
        compare(dark.remoteChecked, shipped, "the switch shows the restored value");
        verify(dark.visible);
        verify(dark.mapToItem(st, 0, 0).y >= st.coverMenu.y + st.coverMenu.height, "nothing lies over the row");
        // The row takes a click again, with no mat to catch it.
        mouseClick(dark);
        compare(_settings.darkTheme.value, !shipped);
        _settings.darkTheme.value = shipped;
    }

    // Opening the voice level's drop-down, as a user does with the microphone
    // open, says nothing in the log.
    function test_voiceLevelOpensWithoutWarnings() {
        fakeAv.audioInputOpen = true;
        try {
            var st = settingsOf(makeSidebar());
            var dropDown = findChild(st, "voiceLevelDropDown");
            verify(dropDown.enabled);
            scrollTo(st, dropDown);
            qtMessages.start();
            mouseClick(dropDown.header);
            verify(dropDown.open);
            var slider = findChild(dropDown, "voiceLevelSlider");
            tryVerify(function () {
                return slider.visible && slider.height > 0 && dropDown.height >= dropDown.header.height + slider.height;
            }, 3000, "the slider shows below the header");
            compare(qtMessages.warnings(), []);
            mouseClick(dropDown.header);
            verify(!dropDown.open);
            tryCompare(dropDown, "height", dropDown.header.height);
            compare(qtMessages.warnings(), []);
        } finally {
            fakeAv.audioInputOpen = false;
        }
    }
}
