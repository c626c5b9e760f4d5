import QtQuick 2.15
import QtQuick.Window 2.15 as W
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// A panel docked to a screen edge that expands while the cursor is over it.
Window {
    id: root

    property bool debug: false
    property var targetScreen: null
    property Component content
    property string anchor: "right"
    property int animDuration: 375
    property int collapseDelay: 1350
    property bool expanded: false
    property real expandedSizeDP: 350
    property real collapsedSizeDP: 5
    property int winFlags: Qt.CustomizeWindowHint | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
                           | Qt.WindowSystemMenuHint | (B.OrbelleGlobals.osOSX ? Qt.SubWindow : Qt.ToolTip)
    readonly property real collapsedWidth: units.dp(collapsedSizeDP)
    readonly property real expandedWidth: units.dp(expandedSizeDP) + collapsedWidth
    property bool dragging: false
    property bool _dragged: false
    property point _pressCursor
    property point _pressPos
    property rect _screen: Qt.rect(0, 0, 0, 0)

    // Which edge, from where the panel is: left of the screen's middle docks left.
    function sideFor(px, screen) {
        return px < screen.x + screen.width / 2 ? "left" : "right";
    }
    function determineSnap() {
        var s = orbelleUtils.getScreenGeometry(Math.round(x), Math.round(y));
        _screen = s;
        if (_dragged)
            anchor = sideFor(x, s);
        height = Math.round(s.height * 0.9);
        y = s.y + (s.height - height) / 2;
        x = Qt.binding(function () {
            return root.anchor === "left" ? root._screen.x : root._screen.x + root._screen.width - root.width;
        });
        collapse();
        expand();
        if (!_hover.hit)
            _collapseTimer.restart();
    }
    function expand() {
        if (expanded)
            return;
        expanded = true;
        width = expandedWidth;
        _slide.x = 0;
    }
    function collapse() {
        if (!expanded)
            return;
        expanded = false;
        _slide.x = anchor === "left" ? -expandedWidth : expandedWidth;
    }

    flags: winFlags
    color: debug ? "red" : "transparent"
    width: collapsedWidth
    widthDP: collapsedSizeDP
    Component.onCompleted: {
        WindowManager.registerWindow(_grip);
        determineSnap();
    }
    Component.onDestruction: WindowManager.unregisterWindow(_grip)

    Item {
        id: _slide

        width: root.expandedWidth
        height: parent.height
        opacity: root.dragging ? 0.85 : 1

        Behavior on x {
            NumberAnimation {
                duration: root.animDuration
                easing.type: Easing.OutExpo
                onRunningChanged: if (!running && !root.expanded)
                                      root.width = root.collapsedWidth
            }
        }
        Loader {
            anchors.fill: parent
            sourceComponent: root.content
        }
        Rectangle {
            anchors.fill: parent
            visible: root.dragging
            color: "transparent"
            border.width: root.collapsedWidth
            border.color: Theme.color.accent.hex
        }
        B.CCursorArea {
            id: _hover

            anchors.fill: parent
            enabled: !root.dragging
            onHitChanged: {
                if (hit) {
                    _collapseTimer.stop();
                    root.expand();
                } else {
                    _collapseTimer.restart();
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            propagateComposedEvents: true
            onPressed: {
                root._pressCursor = orbelleUtils.getCursorPos();
                root._pressPos = Qt.point(root.x, root.y);
                root.dragging = true;
            }
            onPositionChanged: {
                var c = orbelleUtils.getCursorPos();
                root.x = root._pressPos.x + c.x - root._pressCursor.x;
                root.y = root._pressPos.y + c.y - root._pressCursor.y;
            }
            onReleased: {
                root.dragging = false;
                root._dragged = true;
                root.determineSnap();
            }
        }
    }
    Timer {
        id: _collapseTimer

        interval: root.collapseDelay
        onTriggered: if (!root.dragging)
                         root.collapse()
    }
    // Keeps the edge reachable while the panel is collapsed.
    W.Window {
        id: _grip

        flags: root.winFlags
        visible: root.visible && !root.expanded
        width: root.collapsedWidth
        height: root.height
        x: root.anchor === "left" ? root._screen.x : root._screen.x + root._screen.width - width
        y: root.y
        color: Theme.color.accent.hex

        B.CCursorArea {
            anchors.fill: parent
            paddingHitTestEnabled: true
            leftPadding: root.units.dp(10)
            onPaddingHitChanged: if (paddingHit)
                                     root.expand()
        }
    }
}
