import QtQuick 2.15
import Orbelle.Components 1.0 as K
import Orbelle.Components.ListView 1.0 as L
import Orbelle.Components.Sidebar.App 1.0
import App.Ostrel.Components.ListView 1.0

// Every notice of the run, for developers.
SidebarAppBase {
    id: root

    property QtObject notifications: notificationManager
    readonly property alias listView: _list

    L.ListView {
        id: _list

        anchors.fill: parent
        clip: true
        displayMarginBeginning: root.units.dp(56) + delegateHeight
        model: root.notifications
        delegateComponent: NotificationsItem {
            notification: itemModel ? itemModel.notification : null
        }
    }
    K.Scrollbar {
        flickableItem: _list
    }
}
