import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

// A threshold slider over a live level meter (voice activation): the handle
// lights up while the level reaches it.
C1.Slider {
    id: root

    property real inputValue: 0
    property real threshold1: 0.1
    property real threshold2: 0.3
    property ThemeColorInfo threshold1Color: Theme.color.threshold1
    property ThemeColorInfo threshold2Color: Theme.color.threshold2
    property ThemeColorInfo thresholdColor: Theme.color.thresholdDefault
    readonly property real _range: maximumValue - minimumValue
    readonly property bool hit: _range > 0 && (inputValue - minimumValue) / _range >= (value - minimumValue) / _range
    property B.Units units: B.Units {
        host: root
    }

    // Colour of the segment that stands for the share p of the range.
    function segmentColor(p) {
        return p >= threshold2 ? thresholdColor : p > threshold1 ? threshold2Color : threshold1Color;
    }

    style: S.SliderStyle {
        id: _style

        panel: SliderPanel {
            control: root
            groove: _style.groove
            handle: _style.handle
            tickmarks: _style.tickmarks
        }
        groove: Item {
            implicitWidth: root.units.dp(200)
            implicitHeight: root.units.dp(2)

            Rectangle {
                anchors.fill: parent
                color: (root.enabled ? Theme.color.controlTrackOff : Theme.color.controlTrackDisabled).hex
                opacity: (root.enabled ? Theme.color.controlTrackOff : Theme.color.controlTrackDisabled).opacity
            }
            LevelRow {
                objectName: "levelRow"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                slider: root
            }
        }
        handle: SliderHandle {
            units: root.units
            pressed: root.pressed
            colorInfo: !root.enabled ? Theme.color.controlThumbDisabled
                                     : root.hit ? Theme.color.controlThumbOn : Theme.color.controlThumbGreyOn
            haloColorInfo: Theme.color.controlThumbOn
            haloOpacity: root.hit && root.enabled ? 0.15 : root.pressed ? 0.1 : 0
        }
    }
}
