import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.ListView.Items 1.0
import zediva 1.0

// One entry of the notification log; a bar at the left edge marks the urgent.
ListItem {
    id: root

    property QtObject notification: null

    height: Math.max(units.dp(56), contentElement.childrenRect.height + units.dp(16))
    primaryText: notification ? notification.title : ""
    // Messages that are a single space say nothing beyond their title.
    secondaryText: notification && notification.message !== " " ? notification.message : ""
    secondaryTextElement.wrapMode: Text.Wrap
    secondaryTextElement.width: contentElement.width

    background: B.CRectangle {
        objectName: "priorityBar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.units.dp(3)
        opacity: 0.7
        themeColorInfo: !root.notification ? Theme.color.transparent
                        : root.notification.priority > NotificationInfo.Priority_High ? Theme.color.danger
                        : root.notification.priority === NotificationInfo.Priority_High ? Theme.color.success
                        : Theme.color.transparent
    }
    topLayer: ListDivider {
        anchors.bottom: parent.bottom
    }
}
