import QtQuick 2.15
import Orbelle.Controls 1.0 as C

// A switch, off, on a mid-grey stage: its knob's shadow darkens the grey
// just off the knob's edge, most below it.
Rectangle {
    readonly property bool ready: _switch.width > 0

    width: 100
    height: 60
    color: "#808080"

    C.CSwitch {
        id: _switch

        x: 30
        y: 20
    }
}
