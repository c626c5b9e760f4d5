import QtQuick 2.15
import Orbelle.Components.Messenger 1.0 as M

// A chat row: the row's chat object (the list injects the row as `itemModel`)
// picks the message type; -1 without one shows nothing.
M.Message {
    id: root

    readonly property QtObject chat: typeof itemModel !== "undefined" && itemModel ? itemModel.chat : null

    rowModel: chat
    componentMap: [_default]

    Component {
        id: _default

        MessageDefaultType {
            chat: root.chat
        }
    }
}
