import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components.Messenger.MessageTypes 1.0 as Types

// One chat row: the message type picks the row component. The list injects
// the row's model object as `itemModel` into the context; a property of that
// name here would hide it, so a row used elsewhere sets `rowModel` instead.
B.Item {
    id: root

    property var rowModel: typeof itemModel !== "undefined" ? itemModel : null
    property var componentMap: [_default]
    readonly property int messageType: rowModel && rowModel.messageType !== undefined ? rowModel.messageType : -1

    width: parent ? parent.width : 0
    height: _loader.item ? _loader.item.height : 0

    Component {
        id: _default

        Types.Default {}
    }
    Loader {
        id: _loader

        property var itemModel: root.rowModel

        width: parent.width
        // The row is as high as what this loads; loaded later, it would be
        // 0 high meanwhile, and a list of such rows takes every message of
        // the chat to fill itself.
        asynchronous: false
        active: root.messageType >= 0 && root.messageType < root.componentMap.length
        sourceComponent: active ? root.componentMap[root.messageType] : null
    }
}
