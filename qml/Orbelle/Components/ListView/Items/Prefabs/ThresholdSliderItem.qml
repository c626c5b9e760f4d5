import QtQuick 2.15
import Orbelle.Controls 1.0
import Orbelle.Components.ListView.Items 1.0

ListItem {
    id: root

    property alias value: _slider.value
    property alias minimumValue: _slider.minimumValue
    property alias maximumValue: _slider.maximumValue
    property alias stepSize: _slider.stepSize
    property alias activeFocusOnPress: _slider.activeFocusOnPress
    property alias tickmarksEnabled: _slider.tickmarksEnabled
    property alias updateValueWhileDragging: _slider.updateValueWhileDragging
    property alias inputValue: _slider.inputValue
    property alias threshold1: _slider.threshold1
    property alias threshold2: _slider.threshold2
    readonly property alias slider: _slider

    content: CThresholdSlider {
        id: _slider

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
    }
}
