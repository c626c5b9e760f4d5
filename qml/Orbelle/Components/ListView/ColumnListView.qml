import QtQuick 2.15 as QQ
import Orbelle.Base 1.0 as B

B.CColumn {
    id: root

    property real maxHeight: -1
    property bool moveTransition: false

    width: parent ? parent.width : 0
    spacing: 0
    move: moveTransition ? _slide : null

    property QQ.Transition _slide: QQ.Transition {
        B.CNumberAnimation {
            properties: "y"
        }
    }
}
