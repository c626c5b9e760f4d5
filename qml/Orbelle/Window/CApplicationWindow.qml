import QtQuick 2.15
import QtQuick.Window 2.15 as W
import Orbelle.Base 1.0 as B
import Orbelle.Utils 1.0

W.Window {
    id: root

    property B.Units units: B.Units {
        host: root.contentItem
    }

    signal applicationWindowCompleted

    Behavior on color {
        B.CColorAnimation {}
    }

    // The kit's other windows must not outlive the main window on screen.
    onVisibilityChanged: if (visibility === W.Window.Hidden)
                             WindowManager.closeAllWindows()
    Component.onCompleted: {
        WindowManager.applicationWindowScreenName = Qt.binding(function () {
            return root.screen ? root.screen.name : "";
        });
        applicationWindowCompleted();
    }
    Component.onDestruction: console.debug("QML main window destruction")

    DrawEnforcer {}
}
