import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components 1.0
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Components.Messenger.ContentTypes 1.0 as Content

// One chat message. Consecutive messages of one sender form a group: only the
// first shows the avatar and the header, only the last the divider.
ListItem {
    id: root

    // The injected row model (the enclosing loader's itemModel by default).
    property var message: typeof itemModel !== "undefined" ? itemModel : null
    property var componentMap: [_richText]
    // Injected so that "today" and the locale's formats are testable.
    property var now: new Date()
    property var locale: Qt.locale()
    readonly property bool first: message ? message.first : false
    readonly property bool last: message ? message.last : false
    readonly property var dateTime: message && message.dateTime ? new Date(message.dateTime) : null
    readonly property bool isToday: dateTime !== null && dateTime.toDateString() === now.toDateString()
    // The locale's short time to the minute: some short formats carry the
    // seconds (the C locale's is "HH:mm:ss"), which a chat does not need and
    // which would not fit the primary column beside the text.
    readonly property string timeFormat: locale.timeFormat(Locale.ShortFormat).replace(/[:.]s{1,2}/, "")
    readonly property string shortTime: dateTime ? Qt.formatTime(dateTime, timeFormat).replace(/\s*[AP]M/i, "") : ""
    readonly property string dateText: dateTime && !isToday ? dateTime.toLocaleDateString(Qt.locale("en_US"), "MMM-dd") : ""
    readonly property alias headerVisible: _header.visible
    readonly property alias contentItem: _content.item

    primaryActionEnabled: true
    primaryActionElement.width: units.dp(46)
    marginTop: units.dp(first ? 16 : 3)
    marginBottom: units.dp(last ? 16 : 3)
    // The primary slot counts as drawn: the avatar on a group's first message,
    // the small hover time on the others. A fixed avatar height for every row
    // gave one-line messages a gap below them that a wrapped one lacks.
    height: Math.max(_column.height, first ? _avatar.height : _hoverTime.implicitHeight) + marginTop + marginBottom
    backgroundThemeColorInfo: message && message.self ? Theme.color.bg_messageSelf : Theme.color.transparent

    Component {
        id: _richText

        Content.RichText {}
    }

    primaryAction: [
        Avatar {
            id: _avatar

            objectName: "avatar"
            visible: root.first
            initials: root.message ? root.message.initials : ""
        },
        B.CText {
            id: _hoverTime

            objectName: "hoverTime"
            visible: !root.first && root.hovered
            text: root.shortTime
            themeFontInfo: Theme.font.caption4
            opacity: 0.35
        }
    ]
    content: Column {
        id: _column

        width: parent.width
        spacing: root.units.dp(4)

        Row {
            id: _header

            visible: root.first
            spacing: root.units.dp(4)

            B.CText {
                objectName: "senderName"
                text: root.message ? root.message.name : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                clip: true
                themeFontInfo: Theme.font.body3
                opacity: 0.55
                width: Math.min(implicitWidth, _column.width - _time.width - root.units.dp(40))
            }
            B.CText {
                text: "·"
                opacity: 0.35
            }
            B.CText {
                objectName: "date"
                visible: text !== ""
                text: root.dateText
                themeFontInfo: Theme.font.caption4
                opacity: 0.35
            }
            B.CText {
                id: _time

                text: root.shortTime
                themeFontInfo: Theme.font.caption4
                opacity: 0.35
            }
        }
        Loader {
            id: _content

            width: parent.width
            sourceComponent: root.message ? root.componentMap[root.message.contentType] : null
            onLoaded: item[item.hasOwnProperty("html") ? "html" : "text"] = Qt.binding(function () {
                return root.message ? root.message.data : "";
            })
        }
    }
    topLayer: ListDivider {
        anchors.bottom: parent.bottom
        visible: root.last
    }
}
