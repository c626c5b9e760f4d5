import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// Indeterminate spinner. A disabled one fades out and paints nothing: spinners
// sit in many rows. An enabled one turns in steps, a few dozen a second
// (SpinnerArc), not with every frame the window could draw.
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
    // The arc that is drawn (a SpinnerArc), for owners that need to know
    // whether it turns and when it steps (its phaseMs).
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
        panel: B.SpinnerArc {
            id: _canvas

            implicitWidth: root.size
            implicitHeight: root.size
            // A hidden arc never steps; this one shows only while fading.
            visible: root.opacity > 0
            running: root.enabled
            color: root.color
            lineWidth: root.dashThickness
            cycleMs: root.animationTime
            Component.onCompleted: root._canvasHolder.canvas = _canvas
        }
    }
}
