import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Prefabs 1.0

ListItemBase {
    id: root

    property Component primary
    property Component secondary
    property alias primaryText: _primaryText.text
    property alias secondaryText: _secondaryText.text
    readonly property alias primaryLoader: _primaryLoader
    readonly property alias secondaryLoader: _secondaryLoader
    readonly property alias primaryTextElement: _primaryText
    readonly property alias secondaryTextElement: _secondaryText

    primaryActionEnabled: !!primary
    secondaryActionEnabled: !!secondary

    primaryAction: Loader {
        id: _primaryLoader

        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.primary
    }
    content: Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: root.units.dp(2)

        LabelSubheading {
            id: _primaryText

            width: parent.width
            visible: text !== ""
        }
        LabelCaption {
            id: _secondaryText

            visible: text !== ""
        }
    }
    secondaryAction: Loader {
        id: _secondaryLoader

        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.secondary
    }
}
