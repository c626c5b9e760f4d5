import QtQuick 2.15

// The panel of the kit's slider styles, in place of the one Controls 1 brings:
// that one places its groove by the groove item's height and its handle by
// the handle item's width, which Qt reports as binding loops whenever the
// slider is built inside an asynchronous loader, as every sidebar app is.
// Here the groove is centred by anchors and the handle placed by its loader's
// width. Horizontal and without style padding, the only sliders the kit has.
Item {
    id: root

    property Item control: null
    property Component groove: null
    property Component handle: null
    property Component tickmarks: null
    // Read by the slider for the size of the part that follows the mouse.
    readonly property int handleWidth: _handle.width
    readonly property int handleHeight: _handle.height
    readonly property real _range: control ? control.maximumValue - control.minimumValue : 0

    implicitWidth: _groove.implicitWidth
    implicitHeight: Math.max(_handle.implicitHeight, _groove.implicitHeight)

    Loader {
        id: _groove

        property QtObject styleData: QtObject {
            readonly property int handlePosition: _handle.x + _handle.width / 2
        }

        objectName: "groove"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        sourceComponent: root.groove
    }
    Loader {
        property QtObject styleData: QtObject {
            readonly property int handleWidth: root.handleWidth
        }

        anchors.fill: parent
        sourceComponent: root.control && root.control.tickmarksEnabled ? root.tickmarks : null
    }
    Loader {
        id: _handle

        objectName: "handle"
        anchors.verticalCenter: parent.verticalCenter
        x: root._range > 0 ? Math.round((root.control.__handlePos - root.control.minimumValue) / root._range
                                        * (root.width - width)) : 0
        sourceComponent: root.handle
    }
}
