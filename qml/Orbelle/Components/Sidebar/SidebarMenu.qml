import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Icons.Material.Navigation 1.0 as Nav

// The column of app icons: one app at a time is selected into the cover.
B.CRectangle {
    id: root

    property string anchor: "right"
    property var model: null
    property int selectedModelIndex: -1
    // Whether the current change is the user's; the owner animates only those.
    property bool userTrigger: false
    property string shortcutModifier: "Ctrl"
    readonly property var _entries: model ? model.items : []
    readonly property alias toggle: _toggle

    function selectIndex(v) {
        userTrigger = false;
        selectedModelIndex = v;
    }
    function selectIndexUser(v) {
        if (v !== -1 && (!_entries[v] || _entries[v].pinned))
            return;
        userTrigger = true;
        selectedModelIndex = v;
    }
    function selectFirstAvailableIndex() {
        for (var i = 0; i < _entries.length; ++i) {
            if (!_entries[i].pinned && _entries[i].display) {
                selectIndexUser(i);
                return;
            }
        }
    }
    // The menu square of entry `index` (for owners that place things by it).
    function entryItem(index) {
        var bottom = _entries[index] && _entries[index].menuPosition === "bottom";
        return (bottom ? _bottomEntries : _topEntries).itemAt(index);
    }
    function _activate(index) {
        selectIndexUser(selectedModelIndex === index ? -1 : index);
    }

    width: units.dp(72 - 12 * B.OrbelleGlobals.listItemDefaultDensity)
    height: parent ? parent.height : 0
    themeColorInfo: Theme.color.bg_sidebarMenu

    // On a short window the top group scrolls under its own edge rather than
    // run into the bottom group, which always stays whole.
    Flickable {
        id: _topArea

        objectName: "topGroupArea"
        anchors.top: parent.top
        anchors.bottom: _bottom.top
        anchors.bottomMargin: root.units.dp(8)
        width: parent.width
        clip: contentHeight > height
        interactive: contentHeight > height
        contentWidth: width
        contentHeight: _top.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: _top

            width: parent.width

            move: Transition {
                B.CNumberAnimation {
                    properties: "y"
                }
            }

            Repeater {
                id: _topEntries

                model: root._entries
                delegate: SidebarMenuEntry {
                    entry: modelData
                    index: model.index
                    anchor: root.anchor
                    shortcutModifier: root.shortcutModifier
                    selected: root.selectedModelIndex === model.index
                    // Each group holds every entry and shows only its own.
                    visible: entry.display && entry.menuPosition !== "bottom"
                    onActivated: root._activate(index)
                }
            }
        }
    }
    // Cues at the top group's edges while entries lie beyond them, so a short
    // window does not hide an app without a sign; a click brings the next
    // entry on that side into view.
    Repeater {
        model: [{
                "name": "moreAbove",
                "up": true
            }, {
                "name": "moreBelow",
                "up": false
            }]

        delegate: MouseArea {
            readonly property bool up: modelData.up
            readonly property real step: root.width

            objectName: modelData.name
            anchors.top: up ? _topArea.top : undefined
            anchors.bottom: up ? undefined : _topArea.bottom
            width: _topArea.width
            height: root.units.dp(20)
            visible: up ? _topArea.contentY > 0.5
                        : _topArea.contentY + _topArea.height < _topArea.contentHeight - 0.5
            hoverEnabled: true
            onClicked: {
                var y = _topArea.contentY + (up ? -step : step);
                _topArea.contentY = Math.max(0, Math.min(y, _topArea.contentHeight - _topArea.height));
            }

            B.CRectangle {
                anchors.fill: parent
                themeColorInfo: Theme.color.bg_sidebarMenu
            }
            Loader {
                anchors.centerIn: parent
                sourceComponent: parent.up ? _less : _more
            }
        }
    }
    Component {
        id: _less

        Nav.ExpandLess {
            sizeDP: 20
        }
    }
    Component {
        id: _more

        Nav.ExpandMore {
            sizeDP: 20
        }
    }
    Column {
        id: _bottom

        objectName: "bottomGroup"
        anchors.bottom: _toggle.top
        width: parent.width

        Repeater {
            id: _bottomEntries

            model: root._entries
            delegate: SidebarMenuEntry {
                entry: modelData
                index: model.index
                anchor: root.anchor
                shortcutModifier: root.shortcutModifier
                selected: root.selectedModelIndex === model.index
                visible: entry.display && entry.menuPosition === "bottom"
                onActivated: root._activate(index)
            }
        }
    }
    MouseArea {
        id: _toggle

        anchors.bottom: parent.bottom
        width: parent.width
        height: width
        hoverEnabled: true
        onClicked: {
            if (root.selectedModelIndex !== -1)
                root.selectIndexUser(-1);
            else
                root.selectFirstAvailableIndex();
        }

        // As the entries: hover from the window, not from containsMouse.
        HoverHandler {
            id: _toggleHover
        }
        // Towards the stage opens, towards the window edge closes.
        Loader {
            anchors.centerIn: parent
            sourceComponent: (root.selectedModelIndex === -1) === (root.anchor === "right") ? _left : _right
        }
        Component {
            id: _left

            Nav.ChevronLeft {
                active: _toggleHover.hovered
            }
        }
        Component {
            id: _right

            Nav.ChevronRight {
                active: _toggleHover.hovered
            }
        }
    }
    // Placed by x: a pair of anchor bindings, switched at run time, would
    // stretch it over the whole menu.
    Rectangle {
        objectName: "menuEdge"
        x: root.anchor === "right" ? 0 : parent.width - width
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.units.dp(1)
        color: Theme.color.bg_stage.hex
    }
}
