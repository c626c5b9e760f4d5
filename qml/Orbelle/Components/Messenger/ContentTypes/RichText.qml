import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.JS 1.0

// Chat text arrives escaped; its links are the senders' and are filtered by
// scheme before anything opens them.
TextEdit {
    id: root

    property string html: ""
    readonly property string contentData: getText(0, length)
    // Replaceable so that a caller (or a test) sees what would be opened.
    property var opener: Qt.openUrlExternally
    property B.Units units: B.Units {
        host: root
    }

    width: parent ? parent.width : 0
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    selectionColor: "#328EFE"
    selectedTextColor: "#FFFFFF"
    color: Theme.color.primaryText.hex
    font.family: Theme.font.body3.name
    font.pixelSize: units.sp(Theme.font.body3.size)
    onLinkActivated: Links.open(link, opener)
    // Clicked once, a hidden message would keep the keyboard and take Ctrl+A
    // for its own select-all instead of the application's shortcut.
    onVisibleChanged: if (!visible)
                          focus = false

    Component.onCompleted: text = Qt.binding(function () {
        return "<style>a { color: " + Theme.color.htmlAnchorTag.hex + "; }</style>" + html;
    })
}
