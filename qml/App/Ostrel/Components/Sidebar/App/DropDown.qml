import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components.ListView.Items.Prefabs 1.0

// A settings row that opens to show its entries below it; it closes when its
// app goes out of view or it is disabled.
B.CColumn {
    id: root

    property alias title: _header.primaryText
    property alias subtitle: _header.secondaryText
    property alias model: _content.model
    property alias delegate: _content.delegate
    property bool appActive: true
    property alias primary: _header.primary
    readonly property bool open: _header.checked
    readonly property alias header: _header
    readonly property alias content: _content
    default property alias extra: _extra.data

    function close() {
        _header.checked = false;
    }

    width: parent ? parent.width : 0
    onAppActiveChanged: if (!appActive)
                            close()
    onEnabledChanged: if (!enabled)
                          close()

    ListDropDownHeader {
        id: _header

        Accessible.name: primaryText
    }
    // Sized as a column lays out what it holds, not by childrenRect: Qt works
    // that box out on its first read, here the first opening, and announces
    // it in the middle of the read, which it logs as a binding loop.
    B.CColumn {
        id: _extra

        width: parent.width
        height: root.open ? implicitHeight : 0
        visible: root.open
        clip: true
    }
    ListDropDownContent {
        id: _content

        show: root.open && !empty
    }
}
