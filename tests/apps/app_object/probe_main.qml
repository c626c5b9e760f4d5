import QtQuick 2.15
import QtQuick.Window 2.15

// A plain window as the root: unlike the real main window it does not turn
// its close into a shutdown, so the probe can show that closing a window
// alone never ends the program.
Window {
    visible: true
    width: 200
    height: 100
}
