import QtQml 2.15

QtObject {
    property string name: ""
    property string description: ""
    property string defaultPalette: ""
    // colour name -> shade -> "#RRGGBB"
    property var colors: ({})
    property var colorModel: []
    // [{name, primary, accent}]; the first is the fallback theme.
    property var themes: []
    property string activeTheme: "default"
}
