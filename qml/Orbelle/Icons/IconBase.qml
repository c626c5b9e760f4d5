import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Base of every generated icon type, which only sets `source`.
B.SVG {
    id: root

    property bool active: false
    property bool highlight: false
    property real sizeDP: 24
    property real size: units.dpf(sizeDP)

    targetWidth: size
    themeColorInfo: highlight ? Theme.color.primary : active ? Theme.color.activeIcon : Theme.color.inactiveIcon
}
