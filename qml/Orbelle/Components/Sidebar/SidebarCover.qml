import QtQuick 2.15
import Orbelle.Base 1.0 as B

// The sliding panel that shows the selected app. Its owner moves it out by
// its margins while collapsed; the app leaves only once that slide has ended,
// so it does not vanish from a panel still on screen.
B.Item {
    id: root

    property Component sidebarElementComponent: null
    readonly property alias container: _container
    property Item injectedItem: null
    property bool animations: true
    property bool expanded: false

    // An item handed back: it is in neither the cover nor, unless pinned, the static area.
    signal itemReleased(Item item)

    function injectItem(item) {
        if (!item)
            return;
        if (injectedItem && injectedItem !== item)
            releaseItem();
        if (item.parent !== _container)
            item.parent = _container;
        item.anchors.fill = _container;
        item.inCover = true;
        item.visible = true;
        injectedItem = item;
    }
    function releaseItem() {
        var item = injectedItem;
        if (!item)
            return;
        injectedItem = null;
        // Cleared for a pinned app too: a stale mark would keep it active
        // (counting no notifications) after it is unpinned with another app open.
        item.inCover = false;
        // A pinned app now belongs to the static area, which has taken it.
        if (item.pinned)
            return;
        item.anchors.fill = undefined;
        item.visible = false;
        itemReleased(item);
    }
    function _settle() {
        if (!expanded && !_leftSlide.running && !_rightSlide.running)
            releaseItem();
    }

    width: units.dp(348)
    height: parent ? parent.height : 0

    // A collapse without a slide (animations off, or an owner that does not
    // move the cover) still hands the app back, one step later so that a slide
    // started by the same change is seen running.
    onExpandedChanged: if (!expanded)
                           Qt.callLater(_settle)

    Behavior on anchors.leftMargin {
        enabled: root.animations

        B.CNumberAnimation {
            id: _leftSlide

            onRunningChanged: if (!running)
                                  root._settle()
        }
    }
    Behavior on anchors.rightMargin {
        enabled: root.animations

        B.CNumberAnimation {
            id: _rightSlide

            onRunningChanged: if (!running)
                                  root._settle()
        }
    }

    Loader {
        anchors.fill: parent
        active: root.sidebarElementComponent !== null
        sourceComponent: root.sidebarElementComponent
    }
    B.Item {
        id: _container

        anchors.fill: parent
    }
}
