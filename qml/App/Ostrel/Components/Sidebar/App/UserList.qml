import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Controls 1.0
import Orbelle.Components 1.0 as K
import Orbelle.Components.ListView 1.0 as L
import Orbelle.Components.ListView.Items 1.0
import Orbelle.Components.Sidebar.App 1.0
import Orbelle.Icons.Material.Action 1.0 as Action
import Orbelle.Icons.Material.Content 1.0 as Content
import zediva 1.0
import App.Ostrel.Components.ListView 1.0

// The participants, sorted and searched, with the permission controls of
// whoever may promote others. Dense rows and the sort order are remembered in
// the app's own settings file.
SidebarAppBase {
    id: root

    property QtObject users: userModel
    readonly property QtObject slimSetting: _modelElement && _modelElement.settings
                                            ? _modelElement.settings.usersSlimSetting : null
    readonly property QtObject sortSetting: _modelElement && _modelElement.settings
                                            ? _modelElement.settings.usersSortSetting : null
    readonly property bool slim: !!slimSetting && slimSetting.value === true
    readonly property bool sortByCity: !!sortSetting && sortSetting.value === UserProxyModel.SortCity
    // The one participant whose submenu is open; "" for none.
    property string openSubmenuUserId: ""
    readonly property alias listView: _list
    readonly property alias proxyModel: _proxy
    readonly property alias searchField: _search

    contentPopupOpen: active && openSubmenuUserId !== ""

    menuItems: SidebarAppMenuModel {
        SidebarAppMenuModelElement {
            label: dTr("userlist", "tr_slim")
            remoteChecked: root.slim
            iconComponent: Component {
                Action.ViewStream {}
            }
            onClicked: root.slimSetting.value = !root.slim
        }
        SidebarAppMenuModelElement {
            label: root.sortByCity ? dTr("userlist", "tr_city") : dTr("userlist", "tr_name")
            remoteChecked: root.sortByCity
            iconComponent: Component {
                Content.FilterList {}
            }
            onClicked: root.sortSetting.value = root.sortByCity ? UserProxyModel.SortName : UserProxyModel.SortCity
        }
    }

    L.ListView {
        id: _list

        anchors.fill: parent
        clip: true
        // Rows above the view stay alive under the room's title bar.
        displayMarginBeginning: root.units.dp(56) + delegateHeight
        model: UserProxyModel {
            id: _proxy

            sourceModel: root.users
            sortType: root.sortByCity ? UserProxyModel.SortCity : UserProxyModel.SortName
            sortOrder: Qt.AscendingOrder
            filterString: _search.text
        }
        delegateComponent: UserListItem {
            user: itemModel ? itemModel.user : null
            active: root.active
            density: root.slim ? 3 : 1
            submenuOpen: !!user && user.id === root.openSubmenuUserId
            onSubmenuStateRequested: function (open) {
                root.openSubmenuUserId = open && user ? user.id : "";
            }
        }
    }
    K.Scrollbar {
        flickableItem: _list
    }
    // Escape closes the submenu as it closes any popup; the drop-down menu,
    // which lies over the rows, closes first. A pinned app's drop-down menu
    // open at the same time makes the key ambiguous: either may close first.
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.contentPopupOpen && !root.showCoverMenu
        onActivated: root.openSubmenuUserId = ""
        onActivatedAmbiguously: root.openSubmenuUserId = ""
    }

    footer: B.Item {
        width: root.width
        height: _search.height + _searchDivider.height

        ListDivider {
            id: _searchDivider
        }
        CTextField {
            id: _search

            anchors.top: _searchDivider.bottom
            width: parent.width
            placeholderText: dTr("userlist", "tr_search")
            Accessible.name: placeholderText
            icon: Component {
                Action.Search {
                    sizeDP: 18
                    color: _search.textHasFocus ? _search.textThemeColorInfo.hex
                                                : Qt.darker(_search.textThemeColorInfo.hex, 1.6)

                    Behavior on color {
                        B.CColorAnimation {}
                    }
                }
            }
        }
    }
}
