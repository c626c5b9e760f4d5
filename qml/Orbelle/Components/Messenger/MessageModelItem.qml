import QtQml 2.15

QtObject {
    property int messageType: 0
    property int contentType: 0
    property bool self: false
    property var dateTime
    property string name: ""
    property string initials: ""
    property string data: ""
    property bool first: false
    property bool last: false
}
