import QtQuick 2.15 as QQ
import Orbelle.Base 1.0 as B

DelegateWrapper {
    id: root

    property bool expanded: false
    property bool expandable: true
    property real expandedTargetHeight: units.dp(230)
    property var listView: null
    property real _collapsedHeight: -1

    signal expand

    onExpand: {
        if (!expandable)
            return;
        if (listView && listView.currentDetailView && listView.currentDetailView !== root)
            listView.currentDetailView.expanded = false;
        expanded = !expanded;
        if (listView)
            listView.currentDetailView = expanded ? root : null;
    }
    height: !show ? 0 : expanded ? expandedTargetHeight : targetHeight >= 0 ? targetHeight : loader.item ? loader.item.height : 0

    QQ.Behavior on height {
        B.CNumberAnimation {}
    }
}
