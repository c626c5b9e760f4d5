import QtQuick 2.15
import Orbelle.Base 1.0 as B

// Freehand marks over the shared region. The stroke in progress goes to a
// buffer canvas; finished strokes are kept, so that a resize can draw them
// all again on the cleared content canvas.
B.Item {
    id: root

    property real lineWidth: units.dp(4)
    property color drawColor: "red"
    readonly property int strokeCount: _cache.length
    readonly property alias contentCanvas: _content
    readonly property alias bufferCanvas: _buffer

    property var _cache: []
    property int _cacheIndex: 0
    property var _points: []
    property var _bufferStyle: ({})

    // Quadratic curves through the midpoints smooth out the mouse's steps.
    function _drawLine(ctx, points) {
        var n = points.length;
        ctx.beginPath();
        ctx.moveTo(points[0].x, points[0].y);
        for (var i = 1; i <= n - 3; ++i) {
            ctx.quadraticCurveTo(points[i].x, points[i].y, (points[i].x + points[i + 1].x) / 2,
                                 (points[i].y + points[i + 1].y) / 2);
        }
        ctx.quadraticCurveTo(points[n - 2].x, points[n - 2].y, points[n - 1].x, points[n - 1].y);
        ctx.stroke();
    }

    function _applyStyle(ctx, style) {
        ctx.strokeStyle = style.color;
        ctx.lineWidth = style.width;
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
    }

    function _redrawAll() {
        _cacheIndex = 0;
        _content.clearFirst = true;
        _content.requestPaint();
    }

    function _clear() {
        _cache = [];
        _cacheIndex = 0;
        _points = [];
        _content.clearFirst = true;
        _content.requestPaint();
        _buffer.requestPaint();
    }

    opacity: 0.75
    onWidthChanged: _redrawAll()
    onHeightChanged: _redrawAll()
    onEnabledChanged: if (!enabled)
                          _clear()

    Canvas {
        id: _content

        property bool clearFirst: false

        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d");
            if (clearFirst) {
                ctx.clearRect(0, 0, width, height);
                clearFirst = false;
            }
            for (var i = root._cacheIndex; i < root._cache.length; ++i) {
                var entry = root._cache[i];
                if (entry.points.length > 2) {
                    root._applyStyle(ctx, entry.style);
                    root._drawLine(ctx, entry.points);
                }
            }
            root._cacheIndex = root._cache.length;
        }
    }
    Canvas {
        id: _buffer

        anchors.fill: parent
        visible: _mouse.pressed
        onPaint: {
            var ctx = getContext("2d");
            ctx.clearRect(0, 0, width, height);
            if (root._points.length > 2) {
                root._applyStyle(ctx, root._bufferStyle);
                root._drawLine(ctx, root._points);
            }
        }
    }
    MouseArea {
        id: _mouse

        anchors.fill: parent
        onPressed: {
            root._bufferStyle = {
                "color": root.drawColor.toString(),
                "width": root.lineWidth
            };
            root._cache = root._cache.concat([{
                                                    "style": root._bufferStyle,
                                                    "points": []
                                                }]);
            root._points = [];
        }
        onPositionChanged: {
            if (root._points.length > 2)
                _buffer.requestPaint();
            root._points.push(Qt.point(mouse.x, mouse.y));
        }
        onReleased: {
            if (root._cache.length > 0)
                root._cache[root._cache.length - 1].points = root._points.slice();
            root._points = [];
            _content.requestPaint();
            _buffer.requestPaint();
        }
    }
}
