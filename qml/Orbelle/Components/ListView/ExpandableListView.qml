import QtQuick 2.15 as QQ

// Rows that expand to show details; only one is expanded at a time.
ListView {
    id: root

    property real delegateExpandedHeight: units.dp(230)
    property bool delegateExpandable: true
    property QQ.Item currentDetailView: null

    delegateWrapper: QQ.Component {
        ExpandableDelegateWrapper {
            sourceComponent: root.delegateComponent
            asynchronous: root.asynchronousLoader
            targetHeight: root.delegateHeight
            expandable: root.delegateExpandable
            expandedTargetHeight: root.delegateExpandedHeight
            listView: root
        }
    }
}
