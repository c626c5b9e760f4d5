import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components 1.0 as Comp

// One app's square in the menu. A pinned app leaves the menu: it slides out
// towards the window edge, then its row closes; unpinning plays this backwards.
B.Item {
    id: root

    property SidebarModelElement entry
    property int index: -1
    property string anchor: "right"
    property bool selected: false
    property string shortcutModifier: "Ctrl"
    property int pulseDuration: 750
    readonly property bool pinned: entry ? entry.pinned : false
    readonly property alias hovered: _hover.hovered
    readonly property alias pulsing: _pulse.running
    readonly property alias shortcut: _shortcut
    readonly property alias icon: _icon
    readonly property alias badge: _badge
    // Fractions, so that a change of the screen density resizes at once.
    property real _slide: 0
    property real _grow: 1
    property int _lastCount: 0

    signal activated(int index)

    width: parent ? parent.width : 0
    height: width * _grow
    clip: true

    Component.onCompleted: _lastCount = entry ? entry.notificationCount : 0

    states: State {
        name: "pinned"
        when: root.pinned

        PropertyChanges {
            target: root
            _slide: 1
            _grow: 0
        }
    }
    transitions: [
        Transition {
            to: "pinned"

            SequentialAnimation {
                B.CNumberAnimation {
                    property: "_slide"
                    complex: false
                }
                PauseAnimation {
                    duration: 30
                }
                NumberAnimation {
                    property: "_grow"
                    duration: 112
                }
            }
        },
        Transition {
            from: "pinned"

            SequentialAnimation {
                NumberAnimation {
                    property: "_grow"
                    duration: 112
                }
                PauseAnimation {
                    duration: 30
                }
                B.CNumberAnimation {
                    property: "_slide"
                    complex: false
                }
            }
        }
    ]

    B.Item {
        id: _face

        width: root.width
        height: root.width
        x: (root.anchor === "right" ? 1 : -1) * root._slide * root.width

        B.CRectangle {
            anchors.fill: parent
            themeColorInfo: Theme.color.bg_sidebar
            opacity: root.selected ? 1 : root.hovered || root.pinned ? 0.7 : 0

            Behavior on opacity {
                B.CNumberAnimation {
                    complex: false
                }
            }
        }
        Rectangle {
            id: _pulseCover

            anchors.fill: parent
            color: Theme.color.info.hex
            opacity: 0

            SequentialAnimation {
                id: _pulse

                loops: 2

                NumberAnimation {
                    target: _pulseCover
                    property: "opacity"
                    to: 0.65
                    duration: root.pulseDuration / 2
                }
                NumberAnimation {
                    target: _pulseCover
                    property: "opacity"
                    to: 0
                    duration: root.pulseDuration / 2
                }
            }
        }
        // On the outer side, away from the stage; placed by x, since a pair of
        // anchor bindings switched at run time would stretch it over the entry.
        Rectangle {
            objectName: "selectionBar"
            x: root.anchor === "right" ? parent.width - width : 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: root.units.dp(3)
            color: Theme.color.info.hex
            visible: root.selected || root.pinned
        }
        Loader {
            id: _icon

            anchors.centerIn: parent
            sourceComponent: root.entry ? root.entry.iconComponent : null
        }
        Binding {
            target: _icon.item
            property: "active"
            value: root.selected
            when: _icon.item !== null
        }
        Item {
            anchors.left: _icon.left
            anchors.top: _icon.top
            width: _icon.width + root.units.dp(8)
            height: _icon.height

            Comp.CountBadge {
                id: _badge

                value: root.entry ? root.entry.notificationCount : 0
                enabled: root.entry ? root.entry.enableCountNotifications : false
                borderWidth: 0
            }
        }
    }
    MouseArea {
        id: _mouse

        anchors.fill: parent
        hoverEnabled: true
        enabled: !root.pinned
        onClicked: root.activated(root.index)

        // Hovered as the window delivers hover, not by containsMouse: an entry
        // that becomes visible where the pointer rests counts itself hovered
        // by its geometry alone, and the window, which never entered it,
        // never sends it the leave.
        HoverHandler {
            id: _hover
        }
    }
    Shortcut {
        id: _shortcut

        sequence: root.shortcutModifier + "+" + (root.index + 1)
        context: Qt.ApplicationShortcut
        // The menu hides an entry that is not displayed or not in the group.
        enabled: root.visible && !root.pinned
        onActivated: root.activated(root.index)
    }
    Connections {
        target: root.entry

        function onNotificationCountChanged() {
            var count = root.entry.notificationCount;
            if (count > root._lastCount && root.entry.enablePulseNotifications && !_pulse.running)
                _pulse.start();
            root._lastCount = count;
        }
    }
}
