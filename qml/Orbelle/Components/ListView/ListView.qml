import QtQuick 2.15 as QQ
import Orbelle.Base 1.0 as B

B.CListView {
    id: root

    property QQ.Component delegateComponent
    property QQ.Component delegateWrapper: QQ.Component {
        DelegateWrapper {
            sourceComponent: root.delegateComponent
            // A row of unknown height is 0 high until its content is loaded,
            // so the view would take the whole model to fill itself, then
            // drop row after row as their contents load in: rows load at
            // once unless the view knows their height beforehand.
            asynchronous: root.asynchronousLoader && root.delegateHeight >= 0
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
