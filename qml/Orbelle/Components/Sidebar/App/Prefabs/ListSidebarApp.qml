import QtQuick 2.15
import Orbelle.Components 1.0 as Comp
import Orbelle.Components.ListView 1.0 as L
import Orbelle.Components.Sidebar.App 1.0

// An app that is one kit list, rows at their own height.
SidebarAppBase {
    id: root

    property alias model: _list.model
    property alias delegateComponent: _list.delegateComponent
    readonly property alias listView: _list
    readonly property alias scrollbar: _scrollbar
    property alias layoutDirection: _list.layoutDirection
    property alias bottomToTop: _list.bottomToTop

    content: [
        L.ListView {
            id: _list

            anchors.fill: parent
            clip: true
        },
        Comp.Scrollbar {
            id: _scrollbar

            flickableItem: _list
        }
    ]
}
