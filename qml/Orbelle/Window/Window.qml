import QtQuick 2.15
import QtQuick.Window 2.15 as W
import Orbelle.Base 1.0 as B
import Orbelle.Utils 1.0

W.Window {
    id: root

    property B.Units units: B.Units {
        host: root.contentItem
    }
    property bool isCompleted: false
    property real widthDP: 800
    property real heightDP: 600
    property bool acceptClose: true
    property bool wantsClose: false
    property WindowSettings settings: null

    width: units.dp(widthDP)
    height: units.dp(heightDP)

    onClosing: {
        close.accepted = acceptClose;
        wantsClose = true;
    }
    Component.onCompleted: {
        if (settings) {
            if (settings.width < 0)
                settings.width = units.dp(widthDP);
            if (settings.height < 0)
                settings.height = units.dp(heightDP);
            if (settings.x < 0)
                settings.x = units.dp(100);
            if (settings.y < 0)
                settings.y = units.dp(100);
            width = settings.width;
            height = settings.height;
            x = settings.x;
            y = settings.y;
            // From now on the window is the source and the settings follow it.
            settings.width = Qt.binding(function () {
                return root.width;
            });
            settings.height = Qt.binding(function () {
                return root.height;
            });
            settings.x = Qt.binding(function () {
                return root.x;
            });
            settings.y = Qt.binding(function () {
                return root.y;
            });
        }
        WindowManager.registerWindow(root);
        wantsClose = false;
        isCompleted = true;
    }
    Component.onDestruction: WindowManager.unregisterWindow(root)

    DrawEnforcer {}
}
