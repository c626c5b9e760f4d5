import QtQuick 2.15

// One media kind: its previews in the receiver strip and its full display.
Item {
    property string name: ""
    property Component receiverSourceComponent
    property Component displaySourceComponent
}
