import QtQuick 2.15
import App.Ostrel 1.0 as Ostrel

// The real main window, closed twice once it is shown: the first close starts
// the shutdown, the second must find it already under way.
Ostrel.MainWindow {
    id: window

    Timer {
        interval: 100
        running: window.visible
        onTriggered: {
            window.close()
            window.close()
        }
    }
}
