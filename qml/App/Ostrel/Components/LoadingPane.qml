import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import zediva 1.0

// What the window shows while there is no room: the mark, a spinner while the
// service is being reached, and why nothing else is shown. An outdated client
// gets the box that leads to the download page instead.
B.CRectangle {
    id: root

    property string text: ""
    required property QtObject clientService
    readonly property bool versionOutdated: clientService.errorCode === ServiceError.VersionOutdated
    property bool spinnerShown: false

    themeColorInfo: Theme.darkTheme ? Theme.color.primaryDark : Theme.color.primaryLight

    B.CColumn {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -root.units.dp(24)
        spacing: root.units.dp(46)
        visible: !root.versionOutdated

        B.SVG {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/App/Ostrel/Assets/ostrel_and_icon.svg"
            targetHeight: root.units.dp(34)
            themeColorInfo: Theme.color.primaryText
            opacity: 0.47
        }
        ProgressCircle {
            objectName: "loadingSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            size: root.units.dp(46)
            visible: root.spinnerShown
            enabled: visible
        }
        B.CText {
            objectName: "loadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.units.dp(420))
            visible: text !== ""
            text: root.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            themeFontInfo: Theme.font.subheading
            themeColorInfo: Theme.color.secondaryText
        }
    }

    Loader {
        objectName: "connectErrorLoader"
        anchors.centerIn: parent
        active: root.versionOutdated
        sourceComponent: ConnectError {
            titleText: dTr("error", "tr_outdated_version_title")
            subheadingText: dTr("error", "tr_outdated_version_subheading")
            buttonText: dTr("error", "tr_outdated_version_button")
            icon: Component {
                Action.Update {
                    sizeDP: 72
                    themeColorInfo: Theme.color.inactiveIcon
                }
            }
            onPrimaryClicked: Qt.openUrlExternally(dTr("error", "tr_outdated_version_url"))
        }
    }
}
