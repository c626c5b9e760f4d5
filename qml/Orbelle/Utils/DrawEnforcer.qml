import QtQuick 2.15
import Orbelle.Base 1.0 as B

// Keeps the scene producing frames where the Windows compositor otherwise lets
// a window go stale. Elsewhere it stays still: an endless animation would keep
// the renderer busy for ever (a whole core under a software GL).
Item {
    width: 1
    height: 1

    RotationAnimation on rotation {
        running: B.OrbelleGlobals.osWindows
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
