import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Components.Sidebar 1.0
import Orbelle.Experimental 1.0
import Orbelle.Icons.Material.Social 1.0 as Social
import Orbelle.Icons.Material.Communication 1.0 as Communication
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Material.Hardware 1.0 as Hardware
import Orbelle.Icons.Orbelle.Action 1.0 as Own
import zediva 1.0
import App.Ostrel.Components.Sidebar.App 1.0

// The room's sidebar: from the window edge inward the pinned apps, the
// sliding cover with the open app, then the icon menu, each anchored to its
// neighbour on the `anchor` side, so switching it mirrors all three. The
// anchors are moved by DynAnchor, which lets go of the old side before it
// takes the new one: two bindings would hold both for a moment and stretch
// the part across its neighbour. Every app keeps its own small settings file,
// named by its element id.
B.Item {
    id: root

    property string anchor: "left"
    property QtObject config: app.config
    property QtObject avManager: app.avManager
    readonly property alias model: _model
    readonly property alias sidebarMenu: _menu
    readonly property alias sidebarCover: _cover
    readonly property alias sidebarStatic: _static
    readonly property alias sidebar: _sidebar
    readonly property real realWidth: width + (_cover.expanded ? _cover.width : 0)
    readonly property QtObject usersSlimSetting: _usersSettings.usersSlimSetting
    readonly property QtObject usersSortSetting: _usersSettings.usersSortSetting

    width: _menu.width + _static.width
    height: parent ? parent.height : 0

    SidebarCover {
        id: _cover

        // Never wider than the room beside the menu and the pinned apps: on a
        // small window a full-width cover would run past the window's edge and
        // cut its rows' texts.
        width: Math.min(root.units.dp(348), Math.max(0, (root.parent ? root.parent.width : 0) - root.width))
        height: parent.height
        // Only the user's opening and closing slide; a restored state jumps.
        animations: _menu.userTrigger
        // Only the margin of the anchored side counts.
        anchors.leftMargin: root.anchor === "left" && !expanded ? -width : 0
        anchors.rightMargin: root.anchor === "right" && !expanded ? -width : 0

        DynAnchor {
            anchor: root.anchor
            anchorTo: _static
            oppositeTargetAnchor: true
        }
    }
    SidebarStatic {
        id: _static

        anchor: root.anchor
        height: parent.height

        DynAnchor {
            anchor: root.anchor
        }
    }
    SidebarMenu {
        id: _menu

        anchor: root.anchor
        opacity: Theme.darkTheme ? 0.98 : 0.94

        DynAnchor {
            anchor: root.anchor
            anchorTo: _cover
            oppositeTargetAnchor: true
        }
    }
    Sidebar {
        id: _sidebar

        anchors.fill: parent
        appShortcutModifier: "Ctrl"
        menuElement: _menu
        coverElement: _cover
        staticElement: _static
        model: B.ItemModel {
            id: _model

            AppEntry {
                elementId: "2765bf9d-35b1-4389-b63b-d980c4048d7f"
                elementName: dTr("sidebar", "tr_users_title")
                sourceComponent: Component {
                    UserList {}
                }
                iconComponent: Component {
                    Social.Group {}
                }
                pinIndex: 0
                settings: DynSettings {
                    id: _usersSettings

                    property alias pinSetting: _usersPin
                    property alias usersSlimSetting: _usersSlim
                    property alias usersSortSetting: _usersSort

                    filename: "2765bf9d-35b1-4389-b63b-d980c4048d7f.ini"
                    defaultsSource: DynSettings.DefaultValue

                    Setting {
                        id: _usersPin

                        key: "Pin"
                        type: Setting.Bool
                        defaultValue: false
                    }
                    Setting {
                        id: _usersSlim

                        key: "Slim"
                        type: Setting.Bool
                        defaultValue: false
                    }
                    Setting {
                        id: _usersSort

                        key: "Sort"
                        type: Setting.Int
                        defaultValue: UserProxyModel.SortName
                    }
                }
            }
            AppEntry {
                elementId: "2765bf9d-e274-47ee-84dc-0852db5bd65f"
                settings: PinSettings {
                    filename: "2765bf9d-e274-47ee-84dc-0852db5bd65f.ini"
                }
                elementName: dTr("sidebar", "tr_messenger_title")
                sourceComponent: Component {
                    Messenger {}
                }
                iconComponent: Component {
                    Communication.ChatBubbleOutline {}
                }
                pinIndex: 99
            }
            AppEntry {
                elementId: "2765bf9d-30ce-4804-ba42-d2048553ee57"
                settings: PinSettings {
                    filename: "2765bf9d-30ce-4804-ba42-d2048553ee57.ini"
                }
                elementName: dTr("sidebar", "tr_notifications_title")
                sourceComponent: Component {
                    Notifications {}
                }
                iconComponent: Component {
                    Action.Reorder {}
                }
                display: !!root.config && root.config.devMode
                pinIndex: 0
            }
            AppEntry {
                elementId: "2765bf9d-688e-4185-b33b-9cfed239c86b"
                settings: PinSettings {
                    filename: "2765bf9d-688e-4185-b33b-9cfed239c86b.ini"
                }
                elementName: dTr("sidebar", "tr_development_title")
                sourceComponent: Component {
                    DeveloperSettings {}
                }
                iconComponent: Component {
                    Hardware.DeveloperBoard {}
                }
                display: !!root.config && root.config.devMode
                pinIndex: 0
            }
            AppEntry {
                elementId: "2765bf9d-aad9-4cbd-bf97-4a5d7fa8e25a"
                settings: PinSettings {
                    filename: "2765bf9d-aad9-4cbd-bf97-4a5d7fa8e25a.ini"
                }
                elementName: dTr("sidebar", "tr_experimental_title")
                sourceComponent: Component {
                    ExperimentalSettings {}
                }
                iconComponent: Component {
                    Own.Flask {}
                }
                display: !!root.config && root.config.expMode
                pinIndex: 1
                menuPosition: "bottom"
            }
            AppEntry {
                elementId: "2765bf9d-5d61-4d04-a60b-ec453779f79c"
                settings: PinSettings {
                    filename: "2765bf9d-5d61-4d04-a60b-ec453779f79c.ini"
                }
                elementName: dTr("sidebar", "tr_settings_title")
                sourceComponent: Component {
                    Settings {}
                }
                iconComponent: Component {
                    Action.Settings {}
                }
                pinIndex: 2
                menuPosition: "bottom"
                enableCountNotifications: false
                enablePulseNotifications: !!root.avManager && root.avManager.isComplete === true
            }
        }
    }
}
