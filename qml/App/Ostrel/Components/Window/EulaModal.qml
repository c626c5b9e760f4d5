import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15 as C2
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Icons.Flags 1.0
import Orbelle.JS 1.0

// The licence the user must accept before the client contacts any service.
// Closing it in any other way than by accepting ends the program.
Window {
    id: root

    required property QtObject application
    // The core "Language" and the interface's "DarkTheme" settings.
    required property QtObject languageSetting
    required property QtObject darkThemeSetting
    // The primary screen's geometry; the window centres itself on it.
    property rect screenGeometry: Qt.rect(0, 0, Screen.width, Screen.height)
    readonly property size initalWindowSize: Qt.size(0.5, 0.5)
    property B.Units units: B.Units {
        host: root.contentItem
    }
    readonly property string language: languageSetting ? String(languageSetting.value) : "en"
    property bool accepted: false
    // The user's theme, put back when the window goes; the licence is always
    // shown on light.
    property var _rememberedDarkTheme: undefined

    signal closedWithoutAcceptance

    function accept() {
        accepted = true;
        application.acceptEula();
        close();
    }
    function decline() {
        close();
    }

    title: dTr("eula", "tr_window_title")
    width: 800
    height: 550
    minimumWidth: 640
    minimumHeight: 480
    modality: Qt.WindowModal
    color: Theme.color.primaryLight.hex

    onVisibleChanged: {
        if (visible) {
            _rememberedDarkTheme = darkThemeSetting.value;
            darkThemeSetting.value = false;
        } else if (_rememberedDarkTheme !== undefined) {
            darkThemeSetting.value = _rememberedDarkTheme;
            _rememberedDarkTheme = undefined;
        }
    }
    onClosing: if (!accepted)
                   closedWithoutAcceptance()
    Component.onCompleted: {
        if (!B.OrbelleGlobals.osOSX) {
            width = screenGeometry.width * initalWindowSize.width;
            height = screenGeometry.height * initalWindowSize.height;
            // The screen's own offset counts: a primary screen right of or
            // below another must get the window, not its neighbour.
            x = screenGeometry.x + (screenGeometry.width - width) / 2;
            y = screenGeometry.y + (screenGeometry.height - height) / 2;
        }
    }
    Component.onDestruction: if (_rememberedDarkTheme !== undefined)
                                 darkThemeSetting.value = _rememberedDarkTheme

    B.Item {
        id: _top

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: root.units.dp(16)
        anchors.rightMargin: root.units.dp(16)
        height: root.units.dp(110)

        B.SVG {
            id: _logo

            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/App/Ostrel/Assets/ostrel_logo_blue.svg"
            targetHeight: root.units.dp(55)
            themeColorInfo: null
        }
        B.CColumn {
            anchors.left: _logo.right
            anchors.leftMargin: root.units.dp(16)
            anchors.verticalCenter: parent.verticalCenter

            B.CText {
                objectName: "eulaTitle"
                text: dTr("eula", "tr_title")
                // A catalog text with markup of its own.
                textFormat: Text.RichText
                themeFontInfo: Theme.font.headline
            }
            B.CText {
                objectName: "eulaSubheading"
                text: dTr("eula", "tr_subheading")
                themeFontInfo: Theme.font.subheading
                themeColorInfo: Theme.color.secondaryText
            }
        }
        B.CRow {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: root.units.dp(26)
            spacing: root.units.dp(8)

            Repeater {
                model: [{
                        "flag": "gb",
                        "code": "en"
                    }, {
                        "flag": "de",
                        "code": "de"
                    }]
                delegate: B.Item {
                    objectName: "flag_" + modelData.code
                    readonly property bool current: root.language === modelData.code
                    width: root.units.dp(24)
                    height: root.units.dp(24)

                    Flag {
                        anchors.fill: parent
                        code: modelData.flag
                        square: true
                        targetHeight: parent.height
                    }
                    B.Rectangle {
                        objectName: "flagCover"
                        anchors.fill: parent
                        color: "black"
                        opacity: 0.6
                        visible: !parent.current
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.code
                        onClicked: root.languageSetting.value = modelData.code
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: _top.bottom
        anchors.bottom: _bottom.top
        color: "white"

        Flickable {
            id: _flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: _eulaText.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            C2.ScrollBar.vertical: C2.ScrollBar {}

            TextEdit {
                id: _eulaText

                objectName: "eulaText"
                width: _flick.width
                padding: root.units.dp(16)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                font.family: Theme.font.body.name
                font.pixelSize: root.units.sp(12)
                opacity: 0.65
                // Read only while shown, and again for every language.
                text: root.visible ? "<style>h1 { font-size: large; } h2 { font-size: medium; } a { color: #3572b0; }</style>"
                                     + root.application.eulaText(root.language) + root.application.languageChangeMarker
                                   : ""
                onLinkActivated: Links.open(link)
            }
        }
    }

    B.Item {
        id: _bottom

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.units.dp(78)

        B.CRow {
            anchors.right: parent.right
            anchors.rightMargin: root.units.dp(16)
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.units.dp(8)

            CButton {
                objectName: "eulaDecline"
                text: dTr("eula", "tr_decline")
                themeButtonInfo: Theme.button.flatDefault
                Accessible.name: text
                onClicked: root.decline()
            }
            CButton {
                objectName: "eulaAccept"
                text: dTr("eula", "tr_accept")
                themeButtonInfo: Theme.button.flatPrimaryFilled
                Accessible.name: text
                onClicked: root.accept()
            }
        }
    }
}
