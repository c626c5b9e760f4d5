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
    readonly property alias slider: _slider

    content: CSlider {
        id: _slider

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
    }
}
