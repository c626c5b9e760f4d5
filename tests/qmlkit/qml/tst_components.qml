import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import Orbelle.Components 1.0
import Orbelle.Components.ListView 1.0 as L
import Orbelle.Components.Messenger 1.0
import Orbelle.Components.Messenger.MessageTypes 1.0 as Types
import Orbelle.Components.Messenger.ContentTypes 1.0 as Content

TestCase {
    id: tc

    name: "Components"
    visible: true
    width: 600
    height: 400
    when: windowShown

    function init() {
        OrbelleGlobals.dpMultiplier = 120 / (ScreenDensity.pixelDensity * 25.4);
    }
    function cleanup() {
        OrbelleGlobals.dpMultiplier = 1.4;
    }

    function test_everyTypeLoads_data() {
        var modules = {
            "Orbelle.Components": ["Avatar", "VipBadge", "CountBadge", "Snackbar", "Infobar", "Scrollbar", "Mat",
                "Checkerboard", "Placeholder"],
            "Orbelle.Components.ListView": ["ListView", "DelegateWrapper", "ColumnListView", "ExpandableListView",
                "ExpandableDelegateWrapper"],
            "Orbelle.Components.ListView.Items": ["ListItemGeometry", "ListItemBase", "ListItem", "ListDivider",
                "ListSubheader"],
            "Orbelle.Components.ListView.Items.Prefabs": ["CheckItem", "SwitchItem", "SliderItem",
                "ThresholdSliderItem", "ListDropDownHeader", "ListDropDownContent", "MultilineTextInputItem"],
            "Orbelle.Components.Messenger": ["Message", "MessageModelItem"],
            "Orbelle.Components.Messenger.MessageTypes": ["Default", "Debug"],
            "Orbelle.Components.Messenger.ContentTypes": ["RichText", "PlainText", "StyledText"]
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
        id: rowComponent

        Text {
            text: itemModel.name + " " + modelIndex
        }
    }
    Component {
        id: wrapperComponent

        L.DelegateWrapper {
            sourceComponent: rowComponent
            asynchronous: false
        }
    }

    function test_rowDataReachesTheRow() {
        var w = createTemporaryObject(wrapperComponent, tc, {
                "itemModel": null
            });
        verify(!w.loader.active, "a row without a model object is not loaded");
        compare(w.height, 0);
        w.itemModel = {
            "name": "Alice"
        };
        w.modelIndex = 3;
        verify(w.loader.active);
        compare(w.item.text, "Alice 3");
        verify(w.height > 0);
        w.targetHeight = 40;
        compare(w.height, 40);
        w.show = false;
        compare(w.height, 0);
    }

    Component {
        id: debugType

        Types.Debug {}
    }
    Component {
        id: messageRowComponent

        L.DelegateWrapper {
            asynchronous: false
            sourceComponent: Component {
                Message {
                    componentMap: [debugType]
                }
            }
        }
    }

    // The list gives a message row its model object; the row's type comes from it.
    function test_messageRowReadsTheRowTheListGives() {
        var w = createTemporaryObject(messageRowComponent, tc, {
                "itemModel": {
                    "messageType": 0
                }
            });
        verify(w.item);
        compare(w.item.messageType, 0);
        tryVerify(function () {
            return w.item.height > 0;
        }, 3000, "the message type is loaded");
        w.itemModel = {
            "messageType": 5
        };
        compare(w.item.messageType, 5);
        tryCompare(w.item, "height", 0);
    }

    Component {
        id: listComponent

        L.ListView {
            width: 200
            height: 300
            asynchronousLoader: false
            delegateComponent: rowComponent
        }
    }

    function test_listInjectsEveryRow() {
        var model = Qt.createQmlObject("import QtQml.Models 2.15; ListModel { ListElement { name: 'a' } ListElement { name: 'b' } }", tc);
        var list = createTemporaryObject(listComponent, tc, {
                "model": model
            });
        tryCompare(list, "count", 2);
        tryVerify(function () {
            return list.itemAtIndex(1) && list.itemAtIndex(1).item;
        });
        compare(list.itemAtIndex(1).item.text, "b 1");
        compare(list.itemAtIndex(0).width, 200);
        model.destroy();
    }

    Component {
        id: badgeComponent

        Item {
            property alias badge: b

            CountBadge {
                id: b
            }
        }
    }

    function test_countBadge_data() {
        return [{
                "tag": "zero hides",
                "value": 0,
                "text": "0",
                "shown": false
            }, {
                "tag": "five",
                "value": 5,
                "text": "5",
                "shown": true
            }, {
                "tag": "at the maximum",
                "value": 99,
                "text": "99",
                "shown": true
            }, {
                "tag": "one over",
                "value": 100,
                "text": "99+",
                "shown": true
            }, {
                "tag": "far over",
                "value": 150,
                "text": "99+",
                "shown": true
            }];
    }
    function test_countBadge(d) {
        var b = createTemporaryObject(badgeComponent, tc).badge;
        b.value = d.value;
        compare(b.text, d.text);
        tryCompare(b, "opacity", d.shown ? 1 : 0);
        verify(b.width >= b.height);
        b.enabled = false;
        tryCompare(b, "opacity", 0);
    }

    Component {
        id: snackComponent

        Item {
            property alias bar: s

            anchors.fill: parent

            Snackbar {
                id: s

                holdDuration: 300
                textFadeInDuration: 50
                slideInDuration: 50
                slideOutDuration: 50
            }
        }
    }

    function watchTexts(bar) {
        var seen = [];
        bar.currentTextChanged.connect(function () {
            seen.push({
                "text": bar.currentText,
                "at": Date.now()
            });
        });
        return seen;
    }

    function test_snackbarShowsEveryMessageInTurn() {
        var bar = createTemporaryObject(snackComponent, tc).bar;
        var seen = watchTexts(bar);
        bar.show("one");
        bar.show("two");
        bar.show("three");
        compare(bar.currentText, "one");
        compare(bar.pending, 2);
        tryVerify(function () {
            return seen.length === 3 && !bar.busy;
        }, 5000);
        compare(seen.map(function (s) {
            return s.text;
        }), ["one", "two", "three"]);
        // Each waited for the whole of the one before: fade-in, hold, slide-out.
        verify(seen[1].at - seen[0].at >= 300 + 50 + 50 - 20);
        verify(seen[2].at - seen[1].at >= 300 + 50 + 50 - 20);
        tryCompare(bar, "visible", false);
    }

    function test_snackbarHoldsForTheRealTime() {
        var bar = createTemporaryObject(snackComponent, tc, {}).bar;
        bar.holdDuration = 2500;
        var seen = watchTexts(bar);
        var shown = Date.now();
        bar.show("one");
        bar.show("two");
        compare(bar.currentText, "one");
        // The bound is generous for a loaded machine.
        tryCompare(bar, "currentText", "two", 15000);
        // Timed at the change itself: a late poll or a stalled wait cannot
        // make a short hold look long enough, nor a long one too short.
        var held = seen[seen.length - 1].at - shown;
        verify(held >= 2500, "held " + held + " ms");
    }

    Component {
        id: avatarComponent

        Avatar {
            asynchronous: false
        }
    }

    function test_avatarFallbacks_data() {
        return [{
                "tag": "failing image keeps the initials",
                "image": "qrc:/no/such/image.png",
                "initials": "AB",
                "initialsShown": true
            }, {
                "tag": "no image, no initials: person",
                "image": "",
                "initials": "",
                "initialsShown": false
            }, {
                "tag": "loaded image replaces the initials",
                "image": "qrc:/Orbelle/Icons/Flags/svg/1x1/de.svg",
                "initials": "AB",
                "initialsShown": false
            }];
    }
    function test_avatarFallbacks(d) {
        var a = createTemporaryObject(avatarComponent, tc, {
                "imageSource": d.image,
                "initials": d.initials
            });
        wait(50);
        compare(a.initialsItem.visible, d.initialsShown);
        compare(a.personIcon !== null && a.personIcon.visible, !d.initialsShown && !a.imageReady);
        compare(a.width, 32);
        compare(a.initialsItem.textFormat, Text.PlainText);
    }

    // A large room has a thousand avatars with initials and no image: those
    // make neither the person icon nor the masked image layer.
    function test_avatarMakesOnlyWhatItShows_data() {
        return [{
                "tag": "initials only",
                "image": "",
                "initials": "AB",
                "icon": false,
                "masks": 0
            }, {
                "tag": "nothing: the person icon",
                "image": "",
                "initials": "",
                "icon": true,
                "masks": 0
            }, {
                "tag": "an image: its masked layer",
                "image": "qrc:/Orbelle/Icons/Flags/svg/1x1/de.svg",
                "initials": "AB",
                "icon": false,
                "masks": 1
            }];
    }
    function test_avatarMakesOnlyWhatItShows(d) {
        var a = createTemporaryObject(avatarComponent, tc, {
                "imageSource": d.image,
                "initials": d.initials
            });
        function masks(item) {
            if (item.hasOwnProperty("maskSource"))
                return 1; // the effect's own shader item has one too
            var n = 0;
            for (var i = 0; i < item.children.length; ++i)
                n += masks(item.children[i]);
            return n;
        }
        compare(a.personIcon !== null, d.icon);
        compare(masks(a), d.masks);
    }

    Component {
        id: richComponent

        Content.RichText {}
    }
    Component {
        id: styledComponent

        Content.StyledText {}
    }

    function test_onlyWebAndMailLinksOpen_data() {
        var rows = [];
        [["http://example.test/a", true], ["https://example.test/a", true], ["HTTPS://example.test", true],
         ["mailto:a@example.test", true], ["file:///etc/passwd", false], ["smb://host/share", false],
         ["ftp://host/x", false], ["javascript:alert(1)", false], ["custom-handler:do", false],
         ["relative/path", false]].forEach(function (r) {
            [richComponent, styledComponent].forEach(function (c, i) {
                rows.push({
                    "tag": (i === 0 ? "rich " : "styled ") + r[0],
                    "component": c,
                    "link": r[0],
                    "opens": r[1]
                });
            });
        });
        return rows;
    }
    function test_onlyWebAndMailLinksOpen(d) {
        var opened = [];
        var t = createTemporaryObject(d.component, tc, {
                "opener": function (u) {
                    opened.push(u);
                }
            });
        if (!d.opens)
            ignoreWarning(new RegExp("link not opened"));
        t.linkActivated(d.link);
        compare(opened.length, d.opens ? 1 : 0);
    }

    function test_richTextKeepsItsPlainContent() {
        var t = createTemporaryObject(richComponent, tc, {
                "html": "&lt;b&gt;hi&lt;/b&gt; <a href=\"https://x.test\">link</a>"
            });
        compare(t.contentData, "<b>hi</b> link");
        verify(t.text.indexOf(String(Theme.color.htmlAnchorTag.hex)) >= 0, "links take the theme's colour");
    }

    Component {
        id: messageComponent

        Types.Default {
            width: 400
        }
    }
    Component {
        id: modelItem

        MessageModelItem {}
    }

    function test_messageGrouping_data() {
        var today = new Date(2026, 11, 17, 14, 5);
        var earlier = new Date(2026, 7, 18, 9, 30);
        return [{
                "tag": "first of a group, today",
                "first": true,
                "last": false,
                "when": today,
                "header": true,
                "top": 16,
                "bottom": 3,
                "date": ""
            }, {
                "tag": "middle of a group",
                "first": false,
                "last": false,
                "when": today,
                "header": false,
                "top": 3,
                "bottom": 3,
                "date": ""
            }, {
                "tag": "last, another day",
                "first": true,
                "last": true,
                "when": earlier,
                "header": true,
                "top": 16,
                "bottom": 16,
                "date": "Aug-18"
            }];
    }
    function test_messageGrouping(d) {
        var m = createTemporaryObject(modelItem, tc, {
                "first": d.first,
                "last": d.last,
                "dateTime": d.when,
                "name": "<b>Mallory</b>",
                "initials": "M",
                "data": "hello"
            });
        var row = createTemporaryObject(messageComponent, tc, {
                "message": m,
                "now": new Date(2026, 11, 17, 18, 0)
            });
        compare(row.headerVisible, d.header);
        compare(row.primaryActionElement.width, row.units.dp(46));
        compare(row.marginTop, d.top);
        compare(row.marginBottom, d.bottom);
        compare(row.dateText, d.date);
        compare(findChild(row, "avatar").visible, d.first);
        verify(row.shortTime.indexOf("AM") < 0 && row.shortTime.indexOf("PM") < 0);
        compare(row.contentItem.contentData, "hello");
        if (!d.first) {
            verify(!findChild(row, "hoverTime").visible);
            mouseMove(row, 10, row.height / 2);
            tryCompare(findChild(row, "hoverTime"), "visible", true);
        }
    }

    // The row's time is the locale's short time to the minute, without the
    // seconds some short formats carry and without AM and PM.
    function test_messageTimeIsToTheMinute_data() {
        return [{
                "tag": "C",
                "time": "14:05"
            }, {
                "tag": "en_US",
                "time": "2:05"
            }, {
                "tag": "de_DE",
                "time": "14:05"
            }, {
                "tag": "fi_FI",
                "time": "14.05"
            }];
    }
    function test_messageTimeIsToTheMinute(d) {
        var m = createTemporaryObject(modelItem, tc, {
                "first": false,
                "dateTime": new Date(2026, 11, 17, 14, 5, 9),
                "data": "hello"
            });
        var row = createTemporaryObject(messageComponent, tc, {
                "message": m,
                "now": new Date(2026, 11, 17, 18, 0),
                "locale": Qt.locale(d.tag)
            });
        compare(row.shortTime, d.time);
        compare(findChild(row, "hoverTime").text, d.time);
    }
}
