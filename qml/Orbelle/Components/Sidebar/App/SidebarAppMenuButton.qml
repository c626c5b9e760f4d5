import QtQuick 2.15
import Orbelle.Controls 1.0 as C

// A drop-down menu entry as a button. Its checked state is written back to the
// entry, so the app reads the user's choice there.
C.CButton {
    id: root

    property SidebarAppMenuModelElement element
    readonly property bool shownChecked: (checkable && checked) || remoteChecked

    // The entry's action has run.
    signal triggered

    checkable: element.checkable
    remoteChecked: element.remoteChecked
    enabled: element.enabled
    themeButtonInfo: element.buttonTheme
    text: shownChecked ? element.labelChecked : element.label
    // A checkable entry shows on hover the icon a click leads to.
    iconComponent: shownChecked !== (checkable && hovered) ? element.iconComponentChecked : element.iconComponent
    onCheckedChanged: element.checked = checked
    onClicked: {
        element.clicked();
        triggered();
    }

    Binding {
        target: root
        property: "checked"
        value: root.element.checked
    }
}
