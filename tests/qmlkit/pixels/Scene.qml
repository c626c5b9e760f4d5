import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Flags 1.0

Item {
    id: root

    readonly property bool ready: tinted.image.status === Image.Ready && plain.image.status === Image.Ready
                                  && flag.image.status === Image.Ready

    width: 240
    height: 80

    ThemeColorInfo {
        id: red

        fixed: "#FF0000"
    }
    Action.Done {
        id: tinted

        // Exactly 24 px, whatever the screen's density.
        size: 24
        themeColorInfo: red
    }
    Rectangle {
        x: 60
        width: 24
        height: 24
        color: "white"

        Action.Done {
            id: plain

            size: 24
            themeColorInfo: null
        }
    }
    Flag {
        id: flag

        x: 120
        code: "de"
        targetHeight: 72
        radius: 10
    }
}
