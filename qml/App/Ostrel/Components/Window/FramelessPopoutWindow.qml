import QtQuick 2.15
import zediva 1.0
import Orbelle.Base 1.0 as B

// A frameless window that moves and resizes itself: there is no system frame,
// so the border and the inner area start the native drag and resize.
PopoutWindow {
    id: root

    property real borderSizeDP: 4
    readonly property real borderSize: _units.dp(borderSizeDP)
    property real titlebarHeight: _units.dp(30)
    property bool dropShadow: false
    property int baseFlags: Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint
    readonly property bool mouseOnWindow: _resizeArea.containsMouse || _moveArea.containsMouse
    // The part of the screen inside the border and below the title bar.
    readonly property rect insideGeometry: Qt.rect(x + borderSize, y + titlebarHeight + borderSize,
                                                   width - 2 * borderSize, height - titlebarHeight - 2 * borderSize)
    readonly property alias units: _units
    default property alias content: _content.data

    function _cursorFor(border) {
        switch (border) {
        case PopoutWindow.BorderTop:
        case PopoutWindow.BorderBottom:
            return Qt.SizeVerCursor;
        case PopoutWindow.BorderLeft:
        case PopoutWindow.BorderRight:
            return Qt.SizeHorCursor;
        case PopoutWindow.BorderTopLeft:
        case PopoutWindow.BorderBottomRight:
            return Qt.SizeFDiagCursor;
        case PopoutWindow.BorderTopRight:
        case PopoutWindow.BorderBottomLeft:
            return Qt.SizeBDiagCursor;
        default:
            return Qt.ArrowCursor;
        }
    }

    title: "PopoutWindow"
    width: _units.dp(640)
    height: _units.dp(480)
    minimumWidth: _units.dp(300)
    minimumHeight: _units.dp(120)
    resizeBorderSize: 2 * borderSize
    inputCutoutEnabled: false
    inputCutout: Qt.rect(resizeBorderSize, resizeBorderSize + titlebarHeight, resizeBorderSize, resizeBorderSize)
    flags: baseFlags | (dropShadow ? 0 : Qt.NoDropShadowWindowHint)
           | (transparentToInput ? Qt.WindowTransparentForInput | Qt.WindowDoesNotAcceptFocus : 0)

    B.Units {
        id: _units
    }

    MouseArea {
        id: _resizeArea

        anchors.fill: parent
        hoverEnabled: true
        enabled: root.resizeBorderSize > 0
        cursorShape: root._cursorFor(root.mouseBorder)
        onPressed: root.startResize(mapToItem(null, mouse.x, mouse.y), root.mouseBorder)
        onReleased: root.stopDrag()
    }
    MouseArea {
        id: _moveArea

        anchors.fill: parent
        anchors.margins: root.resizeBorderSize
        hoverEnabled: true
        cursorShape: root.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: root.startDrag(mapToItem(null, mouse.x, mouse.y))
        onReleased: root.stopDrag()
    }
    Item {
        id: _content

        anchors.fill: parent
    }
}
