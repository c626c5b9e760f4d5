import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Components 1.0 as K
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Orbelle.Action 1.0 as Own
import App.Ostrel.JS 1.0

// One participant in the list. Whoever may promote others gets a submenu to
// grant screen sharing and VIP status; a button only asks the service, and
// shows the new state once the participant's next update brings it.
ListItem {
    id: root

    property QtObject user: null
    property bool active: false
    property bool submenuOpen: false
    property QtObject selfUser: App.clientService.self
    property string avatarProvider: app.config ? app.config.avatarProvider : ""
    readonly property bool localUser: !!user && !!selfUser && user.id === selfUser.id
    readonly property bool submenuAvailable: !!selfUser && selfUser.canPromote
    readonly property bool dense: density === 3
    readonly property alias screenshareButton: _screenshare
    readonly property alias vipButton: _vip
    readonly property alias submenu: _submenu

    signal submenuStateRequested(bool open)

    function setSubmenuState(open) {
        submenuStateRequested(open);
    }

    backgroundThemeColorInfo: Theme.color.bg_sidebar
    hoverThemeColorInfo: submenuAvailable ? Theme.color.bg_sidebarElementHover : null
    hoverAnimationEnabled: submenuAvailable
    primaryText: user ? ShownText.name(user.name) : ""
    secondaryText: user && !dense ? ShownText.name(user.city) : ""
    primaryTextElement.themeFontInfo: dense && user && user.vip ? Theme.font.subheading2 : Theme.font.subheading
    primaryTextElement.elide: Text.ElideRight
    primaryTextElement.maximumLineCount: 1
    primaryTextElement.clip: true
    secondaryTextElement.elide: Text.ElideRight
    secondaryTextElement.maximumLineCount: 1
    secondaryTextElement.clip: true
    marginRight: units.dp(16) + _submenu.shownWidth
    primaryActionElement.width: units.dp(dense ? 28 : 56)

    onClicked: if (submenuAvailable)
                   setSubmenuState(!submenuOpen)
    // A permission taken away or the list going out of view closes it.
    onSubmenuAvailableChanged: if (!submenuAvailable && submenuOpen)
                                   setSubmenuState(false)
    onActiveChanged: if (!active && submenuOpen)
                         setSubmenuState(false)

    Behavior on height {
        B.CNumberAnimation {}
    }
    Behavior on marginRight {
        B.CNumberAnimation {}
    }

    primary: Component {
        B.Item {
            width: root.dense ? root.units.dp(12) : root.units.dp(40)
            height: width

            B.CRectangle {
                objectName: "talkDot"
                visible: root.dense
                anchors.verticalCenter: parent.verticalCenter
                width: root.units.dp(12)
                height: width
                radius: width / 2
                border.width: root.units.dp(1)
                border.color: Theme.color.bg_sidebarAvatar.hex
                themeColorInfo: root.user && root.user.talking ? Theme.color.info : Theme.color.transparent
                colorAnimation.duration: 350
            }
            K.Avatar {
                id: _avatar

                visible: !root.dense
                size: root.units.dp(40)
                initials: root.user ? root.user.initials : ""
                imageSource: root.avatarProvider !== "" && root.user ? root.avatarProvider + Qt.md5(root.user.id) : ""

                B.CRectangle {
                    objectName: "talkRing"
                    anchors.fill: parent
                    radius: width / 2
                    themeColorInfo: Theme.color.transparent
                    border.width: root.units.dp(2)
                    border.color: Theme.color.info.hex
                    opacity: root.user && root.user.talking ? 1 : 0

                    Behavior on opacity {
                        NumberAnimation {
                            duration: 750
                        }
                    }
                }
                K.VipBadge {
                    objectName: "vipBadge"
                    show: !!root.user && root.user.vip
                    size: root.units.dp(20)
                    borderWidth: root.units.dp(2)
                    x: parent.width - width + width / 3.9
                    y: parent.height - height + height / 3.9
                }
            }
        }
    }

    topLayer: B.CRectangle {
        id: _submenu

        readonly property real shownWidth: root.submenuOpen ? width : 0

        objectName: "submenu"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        x: parent.width - shownWidth
        width: _buttons.width + root.units.dp(root.dense ? 8 : 16)
        visible: root.submenuAvailable && x < parent.width
        themeColorInfo: Theme.color.bg_sidebarElementSubmenu

        Behavior on x {
            B.CNumberAnimation {}
        }

        B.CRow {
            id: _buttons

            anchors.verticalCenter: parent.verticalCenter
            spacing: root.units.dp(root.dense ? 4 : 8)

            // Off is a bare icon: a second filled blue would hardly tell the
            // two states apart.

            CButton {
                id: _screenshare

                objectName: "screenshareButton"
                remoteChecked: !!root.user && root.user.canScreenshare
                themeButtonInfo: remoteChecked || working
                                 ? (root.dense ? Theme.button.flatIconFilledInfoDense : Theme.button.flatIconFilledInfo)
                                 : (root.dense ? Theme.button.flatIconDefaultDense : Theme.button.flatIconDefault)
                iconComponent: Component {
                    Own.ShareMedia {}
                }
                Accessible.name: "screen share permission"
                onClicked: {
                    working = true;
                    root.user.canScreenshare = !root.user.canScreenshare;
                }
                onWorkingTimedOut: working = false
            }
            CButton {
                id: _vip

                objectName: "vipButton"
                remoteChecked: !!root.user && root.user.vip
                themeButtonInfo: remoteChecked || working
                                 ? (root.dense ? Theme.button.flatIconFilledInfoDense : Theme.button.flatIconFilledInfo)
                                 : (root.dense ? Theme.button.flatIconDefaultDense : Theme.button.flatIconDefault)
                iconComponent: Component {
                    Action.Grade {}
                }
                Accessible.name: "VIP"
                onClicked: {
                    working = true;
                    root.user.vip = !root.user.vip;
                }
                onWorkingTimedOut: working = false
            }
        }
    }
}
