import QtQuick 2.15
import Orbelle.Base 1.0 as B

B.Item {
    id: root

    property Flickable flickableItem
    property int orientation: Qt.Vertical
    property real thickness: units.dp(5)
    property real margins: units.dp(2)
    // Classic desktops keep the bar; macOS users expect it to fade.
    property bool autoHide: B.OrbelleGlobals.osOSX
    readonly property bool vertical: orientation === Qt.Vertical
    readonly property bool needed: flickableItem !== null
                                   && (vertical ? flickableItem.contentHeight > flickableItem.height
                                                : flickableItem.contentWidth > flickableItem.width)
    readonly property real _ratio: !flickableItem ? 1 : vertical ? flickableItem.visibleArea.heightRatio
                                                                 : flickableItem.visibleArea.widthRatio
    readonly property real _position: !flickableItem ? 0 : vertical ? flickableItem.visibleArea.yPosition
                                                                    : flickableItem.visibleArea.xPosition
    readonly property alias bar: _bar

    visible: needed
    x: !flickableItem ? 0 : vertical ? flickableItem.x + flickableItem.width - width - margins : flickableItem.x
    y: !flickableItem ? 0 : vertical ? flickableItem.y : flickableItem.y + flickableItem.height - height - margins
    width: vertical ? thickness : (flickableItem ? flickableItem.width : 0)
    height: vertical ? (flickableItem ? flickableItem.height : 0) : thickness

    Rectangle {
        id: _bar

        readonly property real track: (root.vertical ? root.height : root.width) - 2 * root.margins

        x: root.vertical ? 0 : root.margins + root._position * track
        y: root.vertical ? root.margins + root._position * track : 0
        width: root.vertical ? root.thickness : Math.min(1, root._ratio) * track
        height: root.vertical ? Math.min(1, root._ratio) * track : root.thickness
        radius: root.thickness / 2
        color: "black"
        opacity: !root.autoHide || root.flickableItem.moving ? 0.3 : 0

        Behavior on opacity {
            enabled: root.autoHide
            SequentialAnimation {
                PauseAnimation {
                    duration: root.flickableItem && root.flickableItem.moving ? 0 : 500
                }
                NumberAnimation {
                    duration: root.flickableItem && root.flickableItem.moving ? 225 : 500
                }
            }
        }
    }
}
