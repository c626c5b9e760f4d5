import QtQuick 2.15
import Orbelle.Theme 1.0

// One entry of an app's drop-down menu; disable it through `enabled`.
Item {
    property string label
    property string labelChecked: label
    property Component iconComponent
    property Component iconComponentChecked: iconComponent
    property bool remoteChecked: false
    property bool checkable: false
    property bool checked: false
    property ThemeButtonInfo buttonTheme: Theme.button.flatIconVerticalDefault

    signal clicked
}
