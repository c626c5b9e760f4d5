import QtQuick 2.15 as QQ

// A model whose entries are its child items (a Repeater or ListView can take
// `items` as its model).
QQ.Item {
    id: root

    readonly property int count: children.length
    readonly property var items: children

    function append(item) {
        item.parent = root;
    }
}
