import QtQuick 2.15
import Orbelle.Font 1.0

QtObject {
    property bool bold: false
    property bool italic: false
    property string name: bold ? Roboto.medium.name : Roboto.regular.name
    // In sp.
    property real size: 13
    property int renderType: Text.NativeRendering
    property real tracking: 0
    property int capitalization: Font.MixedCase
    property bool antialiasing: true
    property int elide: Text.ElideRight
}
