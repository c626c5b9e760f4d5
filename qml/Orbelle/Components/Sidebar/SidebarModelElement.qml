import QtQuick 2.15

// One app of a sidebar. An Item only so that it can live in an ItemModel.
Item {
    id: root

    property string elementId
    property string elementName: ""
    property Component sourceComponent: null
    property Component iconComponent: null
    // Written by the manager when it spawns the app.
    property int assignedIndex: -1
    property bool display: true
    property bool pinned: false
    property string menuPosition: "top"
    property int pinIndex: -1
    property int notificationCount: 0
    property bool enableCountNotifications: true
    property bool enablePulseNotifications: false
    property var settings
}
