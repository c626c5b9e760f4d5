import QtQuick 2.15
import QtQuick.Window 2.15 as W
import QtQuick.Controls 1.4 as C1
import Orbelle.Base 1.0 as B
import Orbelle.Utils 1.0

C1.ApplicationWindow {
    id: root

    property B.Units units: B.Units {
        host: root.contentItem
    }
    property real widthDP: 0
    property real heightDP: 0

    signal applicationWindowCompleted

    Behavior on color {
        B.CColorAnimation {}
    }

    onVisibilityChanged: if (visibility === W.Window.Hidden)
                             WindowManager.closeAllWindows()
    Component.onCompleted: {
        WindowManager.applicationWindowScreenName = Qt.binding(function () {
            return root.screen ? root.screen.name : "";
        });
        if (widthDP > 0 && heightDP > 0) {
            width = units.dp(widthDP);
            height = units.dp(heightDP);
        }
        applicationWindowCompleted();
    }
    Component.onDestruction: console.debug("main window destruction")

    DrawEnforcer {}
}
