import QtQuick 2.15
import Orbelle.Components 1.0 as K
import zediva 1.0

// The urgent notices of displayed contexts as short messages. Exactly High:
// Max is for the notification log and developers, not for interrupting.
K.Snackbar {
    id: root

    property QtObject notifications: notificationManager

    function _received(notification) {
        if (notification && notification.context && notification.context.display
                && notification.priority === NotificationInfo.Priority_High)
            show(notification.title + " " + notification.message);
    }

    Component.onCompleted: if (notifications)
                               notifications.notificationReceived.connect(_received)
    Component.onDestruction: if (notifications)
                                 notifications.notificationReceived.disconnect(_received)
}
