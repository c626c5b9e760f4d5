import QtQuick 2.15
import Orbelle.Fx 1.0 as Fx

// A white stage with a panel whose shadow hangs off its lower edge.
Rectangle {
    id: root

    readonly property bool ready: _shadow.children.length > 0 && _shadow.children[0].status === Image.Ready

    width: 100
    height: 100
    color: "white"

    Item {
        width: 100
        height: 40

        Fx.Shadow {
            id: _shadow

            direction: "down"
            size: 10
        }
    }
}
