import QtQuick 2.15
import Orbelle.JS 1.0

PlainText {
    id: root

    property var opener: Qt.openUrlExternally

    lineHeight: 1.25
    textFormat: Text.StyledText
    linkColor: "#2a80b9"
    onLinkActivated: Links.open(link, opener)
}
