import QtQuick 2.15
import Orbelle.Base 1.0 as B

B.Rectangle {
    width: parent ? parent.width : 0
    height: units.dp(72)
    color: "green"
}
