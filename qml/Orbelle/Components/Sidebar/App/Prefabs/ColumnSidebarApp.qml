import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components 1.0 as Comp
import Orbelle.Components.ListView 1.0 as L
import Orbelle.Components.Sidebar.App 1.0

// An app of stacked rows that scrolls when they outgrow it.
SidebarAppBase {
    id: root

    default property alias items: _column.data
    readonly property alias flickable: _flickable
    readonly property alias column: _column
    readonly property alias scrollbar: _scrollbar

    content: [
        B.CFlickable {
            id: _flickable

            anchors.fill: parent
            contentWidth: width
            contentHeight: _column.height
            clip: true

            L.ColumnListView {
                id: _column

                width: _flickable.width
            }
        },
        Comp.Scrollbar {
            id: _scrollbar

            flickableItem: _flickable
        }
    ]
}
