import QtQuick 2.15
import QtQuick.Controls 1.4 as C1

// Only macOS has an application menu where a quit belongs.
C1.MenuBar {
    id: root

    signal quitRequested

    C1.Menu {
        C1.MenuItem {
            text: "Quit"
            onTriggered: root.quitRequested()
        }
    }
}
