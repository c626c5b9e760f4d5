import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Pinned apps side by side, each a fixed width, growing away from the stage.
B.Item {
    id: root

    property string anchor: "right"
    property alias backgroundColorInfo: _background.themeColorInfo
    readonly property bool containsItems: _items.length > 0
    property real itemWidthDP: 348
    readonly property var items: _items
    property var _items: []

    signal itemReleased(Item item)

    function injectItem(item, index) {
        if (!item || _items.indexOf(item) !== -1)
            return;
        var list = _items.slice();
        var at = index >= 0 && index <= list.length ? index : list.length;
        list.splice(at, 0, item);
        // Wider first: the owner makes room before the item appears, so nothing
        // flickers over the stage for a frame.
        _items = list;
        item.anchors.fill = undefined;
        item.width = Qt.binding(function () {
            return root.units.dp(root.itemWidthDP);
        });
        item.height = Qt.binding(function () {
            return _row.height;
        });
        // A Row lays out its children in order; the tail is re-added behind the
        // new item to put it at its index.
        var tail = list.slice(at + 1);
        tail.forEach(function (t) {
            t.parent = null;
        });
        item.parent = _row;
        tail.forEach(function (t) {
            t.parent = _row;
        });
        item.inStatic = true;
        item.visible = true;
    }
    function releaseItem(item) {
        var at = _items.indexOf(item);
        if (at === -1)
            return;
        var list = _items.slice();
        list.splice(at, 1);
        item.parent = null;
        _items = list;
        item.width = 0;
        item.height = 0;
        item.inStatic = false;
        itemReleased(item);
    }

    width: units.dp(itemWidthDP) * _items.length
    height: parent ? parent.height : 0

    B.CRectangle {
        id: _background

        anchors.fill: parent
        themeColorInfo: Theme.color.bg_stage
    }
    Row {
        id: _row

        // Placed by x, not by a pair of anchor bindings: switched at run time
        // both would hold for a moment and leave the row stretched.
        x: root.anchor === "right" ? parent.width - width : 0
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        spacing: root.units.dp(1)
        layoutDirection: root.anchor === "right" ? Qt.RightToLeft : Qt.LeftToRight
    }
    // The edge towards the stage.
    Rectangle {
        objectName: "staticEdge"
        x: root.anchor === "right" ? 0 : parent.width - width
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.units.dp(1)
        visible: root.containsItems
        color: "black"
        opacity: Theme.darkTheme ? 0.2 : 0.09
    }
}
