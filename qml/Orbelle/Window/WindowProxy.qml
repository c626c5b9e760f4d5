import QtQuick 2.15
import Orbelle.Base 1.0 as B

// Shows its delegate in place, or in a window of its own while `windowed`.
B.Item {
    id: root

    property Component delegate
    property WindowSettings windowSettings: null
    property bool stickyWindow: false
    property bool windowed: false
    property real windowWidthDP: 600
    property real windowHeightDP: 300
    readonly property bool windowWantsClose: _windowLoader.item ? _windowLoader.item.wantsClose : false
    readonly property alias window: _windowLoader.item

    Loader {
        anchors.fill: parent
        active: !root.windowed
        sourceComponent: root.delegate
    }
    Loader {
        id: _windowLoader

        active: root.windowed
        sourceComponent: root.stickyWindow ? _sticky : _plain
    }
    Component {
        id: _plain

        Window {
            widthDP: root.windowWidthDP
            heightDP: root.windowHeightDP
            settings: root.windowSettings
            acceptClose: false
            visible: true

            Loader {
                anchors.fill: parent
                sourceComponent: root.delegate
            }
        }
    }
    Component {
        id: _sticky

        StickyWindow {
            acceptClose: false
            content: root.delegate
        }
    }
}
