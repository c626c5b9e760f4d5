import QtQuick 2.15 as QQ
import Orbelle.Base 1.0 as B

B.CListView {
    id: root

    property QQ.Component delegateComponent
    property QQ.Component delegateWrapper: QQ.Component {
        DelegateWrapper {
            sourceComponent: root.delegateComponent
            asynchronous: root.asynchronousLoader
            targetHeight: root.delegateHeight
        }
    }
    property bool asynchronousLoader: true
    property bool bottomToTop: false
    property real delegateHeight: -1

    spacing: 0
    verticalLayoutDirection: bottomToTop ? QQ.ListView.BottomToTop : QQ.ListView.TopToBottom
    delegate: delegateWrapper
}
