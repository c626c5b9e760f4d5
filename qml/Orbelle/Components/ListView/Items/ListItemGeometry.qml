import QtQuick 2.15
import Orbelle.Base 1.0 as B

// The frame of a list row: a primary column, the content and a secondary slot.
MouseArea {
    id: root

    property B.Units units: B.Units {
        host: root
    }
    property int density: B.OrbelleGlobals.listItemDefaultDensity
    property bool primaryActionEnabled: false
    property bool secondaryActionEnabled: false
    property real marginTop: 0
    property real marginBottom: 0
    property real marginLeft: units.dp(16)
    property real marginRight: units.dp(16)
    property alias primaryAction: _primary.data
    property alias content: _content.data
    property alias secondaryAction: _secondary.data
    property alias topLayer: _top.data
    property alias background: _background.data
    readonly property alias primaryActionElement: _primary
    readonly property alias contentElement: _content
    readonly property alias secondaryActionElement: _secondary
    readonly property alias topLayerElement: _top
    readonly property alias backgroundElement: _background
    readonly property alias wrapElement: _wrap
    readonly property bool hovered: _hover.hovered

    hoverEnabled: true
    width: parent ? parent.width : 0
    height: units.dp(72 - 12 * density)

    // Hovered as the window delivers hover, not by containsMouse: a MouseArea
    // that becomes visible where the pointer rests counts itself as hovered
    // by its geometry alone (also under another item or outside a clipped
    // list), and the window, which never entered it, never sends it the
    // leave. Chat rows made under a resting pointer kept their hover time.
    HoverHandler {
        id: _hover
    }
    Item {
        id: _background

        anchors.fill: parent
    }
    Item {
        id: _wrap

        anchors.fill: parent
        anchors.topMargin: root.marginTop
        anchors.bottomMargin: root.marginBottom
        anchors.leftMargin: root.marginLeft
        anchors.rightMargin: root.marginRight
        opacity: root.enabled ? 1 : 0.5

        Item {
            id: _primary

            width: root.primaryActionEnabled ? root.units.dp(56) : 0
            height: parent.height
            visible: root.primaryActionEnabled
        }
        Item {
            id: _content

            anchors.left: _primary.right
            anchors.right: _secondary.left
            anchors.rightMargin: root.secondaryActionEnabled ? root.units.dp(16) : 0
            height: parent.height
        }
        Item {
            id: _secondary

            anchors.right: parent.right
            width: root.secondaryActionEnabled ? childrenRect.width : 0
            height: parent.height
            visible: root.secondaryActionEnabled
        }
    }
    Item {
        id: _top

        anchors.fill: parent
    }
}
