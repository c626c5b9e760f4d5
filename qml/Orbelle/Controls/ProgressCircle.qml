import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Indeterminate spinner. A disabled one fades out and paints nothing: spinners
// sit in many rows, and a Canvas repaints every frame while it animates.
C1.ProgressBar {
    id: root

    property ThemeColorInfo themeColorInfo: Theme.darkTheme ? Theme.color.primaryText : Theme.color.primaryTextInactive
    property real size: units.dp(48)
    property real dashThickness: units.dp(3)
    property int animationTime: 1200
    readonly property color color: themeColorInfo.hex
    property B.Units units: B.Units {
        host: root
    }
    // The painting surface, for owners that need to know when it paints.
    readonly property Item canvas: _canvasHolder.canvas
    property QtObject _canvasHolder: QtObject {
        property Item canvas
    }

    indeterminate: true
    width: size
    height: size
    opacity: enabled ? themeColorInfo.opacity : 0

    Behavior on opacity {
        NumberAnimation {
            duration: 800
        }
    }

    style: S.ProgressBarStyle {
        panel: Canvas {
            id: _canvas

            property real arcStart: 19 * Math.PI / 10
            property real arcEnd: 0
            readonly property bool running: root.enabled

            implicitWidth: root.size
            implicitHeight: root.size
            // A hidden canvas is never painted; this one shows only while fading.
            visible: root.opacity > 0
            rotation: 0
            Component.onCompleted: root._canvasHolder.canvas = _canvas

            onArcStartChanged: requestPaint()
            onArcEndChanged: requestPaint()
            onRunningChanged: requestPaint()
            Connections {
                target: root
                function onColorChanged() {
                    _canvas.requestPaint();
                }
                function onDashThicknessChanged() {
                    _canvas.requestPaint();
                }
            }

            onPaint: {
                var ctx = getContext("2d");
                ctx.reset();
                if (!root.enabled)
                    return;
                var r = Math.min(width, height) / 2 - root.dashThickness;
                ctx.lineWidth = root.dashThickness;
                ctx.lineCap = "butt";
                ctx.strokeStyle = root.color;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, r, arcStart, arcEnd, false);
                ctx.stroke();
            }

            RotationAnimation on rotation {
                running: _canvas.running
                from: 0
                to: 360
                duration: root.animationTime
                loops: Animation.Infinite
            }
            SequentialAnimation {
                running: _canvas.running
                loops: Animation.Infinite

                ParallelAnimation {
                    NumberAnimation {
                        target: _canvas
                        property: "arcEnd"
                        from: 0
                        to: 3 * Math.PI / 2
                        duration: root.animationTime
                        easing.type: Easing.InOutCubic
                    }
                    NumberAnimation {
                        target: _canvas
                        property: "arcStart"
                        from: 19 * Math.PI / 10
                        to: 2 * Math.PI - 0.001
                        duration: root.animationTime
                        easing.type: Easing.InOutCubic
                    }
                }
                ParallelAnimation {
                    NumberAnimation {
                        target: _canvas
                        property: "arcEnd"
                        from: 3 * Math.PI / 2
                        to: 2 * Math.PI - 0.001
                        duration: root.animationTime
                        easing.type: Easing.InOutCubic
                    }
                    NumberAnimation {
                        target: _canvas
                        property: "arcStart"
                        from: 0
                        to: 19 * Math.PI / 10
                        duration: root.animationTime
                        easing.type: Easing.InOutCubic
                    }
                }
            }
        }
    }
}
