import QtQuick 2.15 as QQ
import QtQuick.Window 2.15

// Hover detection from the polled global cursor instead of mouse events: it
// keeps working over frameless tool windows and while another window grabs the
// mouse.
QQ.Item {
    id: root

    property Units units: Units {
        host: root
    }
    property var window: Window.window
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property bool paddingHitTestEnabled: false
    property bool hit: false
    property bool paddingHit: false

    function update() {
        if (!enabled || !window || typeof orbelleUtils === "undefined" || !orbelleUtils)
            return;
        var c = orbelleUtils.cursorPos;
        var tl = mapToGlobal(0, 0);
        var inside = function (l, t, r, b) {
            return c.x >= tl.x - l && c.x <= tl.x + width + r && c.y >= tl.y - t && c.y <= tl.y + height + b;
        };
        hit = inside(0, 0, 0, 0);
        paddingHit = paddingHitTestEnabled && inside(leftPadding, topPadding, rightPadding, bottomPadding);
    }

    onEnabledChanged: update()
    QQ.Component.onCompleted: update()

    QQ.Connections {
        target: typeof orbelleUtils !== "undefined" ? orbelleUtils : null
        enabled: root.enabled
        function onCursorPosChanged() {
            root.update();
        }
    }
}
