import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components.ListView.Items 1.0

B.Item {
    id: root

    property alias model: _repeater.model
    property alias delegate: _repeater.delegate
    readonly property alias count: _repeater.count
    readonly property bool empty: count === 0
    property bool show: false

    width: parent ? parent.width : 0
    height: show ? _column.implicitHeight : 0
    clip: true

    Behavior on height {
        B.CNumberAnimation {
            complex: false
        }
    }

    Column {
        id: _column

        width: parent.width

        Repeater {
            id: _repeater
        }
        ListDivider {}
    }
}
