import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

C1.Slider {
    id: root

    property B.Units units: B.Units {
        host: root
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
            Rectangle {
                objectName: "trackOn"
                visible: root.enabled
                width: styleData.handlePosition
                height: parent.height
                color: Theme.color.controlSliderTrackOn.hex
            }
        }
        handle: SliderHandle {
            units: root.units
            pressed: root.pressed
            tickmarks: root.tickmarksEnabled
            colorInfo: root.enabled ? Theme.color.controlThumbOn : Theme.color.controlThumbDisabled
            haloColorInfo: Theme.color.controlThumbOn
            haloOpacity: root.pressed ? 0.1 : 0
        }
    }
}
