import QtQuick 2.15
import QtQuick 2.15 as QQ
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import Orbelle.Prefabs 1.0

TestCase {
    id: tc

    name: "Base"
    visible: true
    width: 400
    height: 300
    when: windowShown

    Component {
        id: textComponent

        CText {}
    }
    Component {
        id: plainComponent

        QtObject {
            property QQ.Item rich: QQ.Text {
                textFormat: Text.RichText
            }
        }
    }

    function test_textFromOthersStaysPlain_data() {
        return [{
                "tag": "image tag",
                "text": "<img src=x>"
            }, {
                "tag": "bold",
                "text": "<b>Mallory</b>"
            }, {
                "tag": "link",
                "text": "<a href=\"file:///etc\">room</a>"
            }];
    }
    function test_textFromOthersStaysPlain(d) {
        var t = createTemporaryObject(textComponent, tc, {
                "text": d.text
            });
        compare(t.textFormat, Text.PlainText);
        var rich = createTemporaryObject(plainComponent, tc).rich;
        rich.font = t.font;
        rich.text = d.text;
        // Shown as the literal characters: wider than the rendered markup.
        verify(t.contentWidth > rich.contentWidth);
        verify(t.contentWidth > 0);
    }

    function test_textTakesItsRoles() {
        var t = createTemporaryObject(textComponent, tc, {
                "text": "x",
                "themeFontInfo": Theme.font.title,
                "themeColorInfo": Theme.color.hintText
            });
        compare(t.font.pixelSize, t.units.sp(20));
        compare(t.color, Theme.color.hintText.hex);
        fuzzyCompare(t.opacity, 0.5 * 0.95, 1e-9);
        compare(t.elide, Text.ElideRight);
    }

    Component {
        id: svgComponent

        SVG {
            source: "qrc:/Orbelle/Icons/Material/Action/svg/Done.svg"
        }
    }

    function test_svgTintAndSize() {
        var tinted = createTemporaryObject(svgComponent, tc, {
                "targetWidth": 48,
                "dpr": 2
            });
        tryCompare(tinted.image, "status", Image.Ready);
        // Rendered at twice the size, scaled back to the target.
        compare(tinted.image.width, 96);
        compare(tinted.image.height, 96);
        compare(tinted.width, 48);
        compare(tinted.color, Theme.color.primaryText.hex);
        // These files run on the software scene graph, which draws no shader
        // effect: the image comes tinted (its pixels: test_kit_pixels) and the
        // overlay stays off. Under GL the overlay tints the hidden image.
        verify(tinted.softwareScene);
        verify(tinted.image.visible);
        verify(!tinted.colorOverlay.visible);
        compare(String(tinted.image.source), "image://orbelle/Orbelle/Icons/Material/Action/svg/Done.svg?tint="
                + String(Theme.color.primaryText.hex).substring(1));
        tinted.color = "#80102030";
        compare(String(tinted.image.source), "image://orbelle/Orbelle/Icons/Material/Action/svg/Done.svg?tint=80102030");

        var plain = createTemporaryObject(svgComponent, tc, {
                "themeColorInfo": null,
                "targetHeight": 30
            });
        tryCompare(plain.image, "status", Image.Ready);
        verify(plain.image.visible);
        verify(!plain.colorOverlay.visible);
        compare(String(plain.image.source), "image://orbelle/Orbelle/Icons/Material/Action/svg/Done.svg");
        compare(plain.height, 30);
    }

    Component {
        id: loaderComponent

        TextLoader {
            width: 100
        }
    }

    function test_textLoaderCostsNothingUntilNeeded() {
        var l = createTemporaryObject(loaderComponent, tc);
        verify(!l.active);
        compare(l.height, 0);
        l.text = "Alice";
        verify(l.active);
        verify(l.height > 0);
        compare(l.item.text, "Alice");
        l.text = "Bob";
        compare(l.item.text, "Bob");
        l.opacity = 0;
        verify(!l.active);
        compare(l.height, 0);
    }

    Component {
        id: modelComponent

        ItemModel {
            Item {}
            Item {}
        }
    }
    Component {
        id: plainItem

        Item {}
    }

    function test_itemModelHoldsItsChildren() {
        var m = createTemporaryObject(modelComponent, tc);
        compare(m.count, 2);
        var elsewhere = createTemporaryObject(plainItem, tc);
        m.append(elsewhere);
        compare(m.count, 3);
        compare(m.items[2], elsewhere);
        compare(elsewhere.parent, m);
    }

    Component {
        id: areaComponent

        CCursorArea {
            width: 50
            height: 50
        }
    }

    function test_cursorArea() {
        // The offscreen cursor stays where the platform left it; move the area
        // around it instead.
        var c = orbelleUtils.cursorPos;
        var a = createTemporaryObject(areaComponent, tc);
        var place = function (dx, dy) {
            var origin = tc.mapFromGlobal(c.x, c.y);
            a.x = origin.x + dx;
            a.y = origin.y + dy;
            a.update();
        };
        place(-10, -10);
        verify(a.hit);
        place(0, 0);
        verify(a.hit, "the top-left edge counts as inside");
        place(-50, -50);
        verify(a.hit, "the bottom-right edge counts as inside");
        place(5, 5);
        verify(!a.hit);
        verify(!a.paddingHit, "padding is off by default");
        a.paddingHitTestEnabled = true;
        a.padding = 5;
        place(5, 5);
        verify(!a.hit);
        verify(a.paddingHit);
        a.leftPadding = 4;
        a.topPadding = 4;
        place(5, 5);
        verify(!a.paddingHit);
    }

    Component {
        id: rectComponent

        CRectangle {}
    }

    function test_rectangleColourInfo() {
        var r = createTemporaryObject(rectComponent, tc);
        compare(r.color, Theme.color.notset.hex);
        r.themeColorInfo = Theme.color.divider;
        compare(r.opacity, 0.12);
        r.themeColorInfo = null;
        compare(r.opacity, 1);
    }
}
