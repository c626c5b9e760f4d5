import QtQuick 2.15 as QQ
import Orbelle.Base 1.0 as B

// Wraps one row. The loader is the context object of the row, so the row reads
// itemModel, modelIndex and delegateItem unqualified.
B.Item {
    id: root

    property QQ.Component sourceComponent
    property bool asynchronous: true
    property real targetHeight: -1
    property bool show: true
    property var itemModel: typeof model !== "undefined" ? model : null
    property int modelIndex: typeof index !== "undefined" ? index : -1
    readonly property alias loader: _loader
    readonly property alias item: _loader.item

    width: QQ.ListView.view ? QQ.ListView.view.width : parent ? parent.width : 0
    height: !show ? 0 : targetHeight >= 0 ? targetHeight : _loader.item ? _loader.item.height : 0

    QQ.Loader {
        id: _loader

        property var itemModel: root.itemModel
        property int modelIndex: root.modelIndex
        property QQ.Item delegateItem: root

        width: root.width
        active: root.itemModel !== null && root.itemModel !== undefined
        visible: status === QQ.Loader.Ready && root.show
        asynchronous: root.asynchronous
        sourceComponent: root.sourceComponent
    }
}
