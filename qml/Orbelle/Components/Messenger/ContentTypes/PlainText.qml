import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0

B.CText {
    readonly property string contentData: text

    width: parent ? parent.width : 0
    wrapMode: Text.Wrap
    elide: Text.ElideNone
    themeFontInfo: Theme.font.body3
}
