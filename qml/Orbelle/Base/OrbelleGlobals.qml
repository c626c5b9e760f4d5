pragma Singleton
import QtQml 2.15
import "../JS/device.js" as Device

QtObject {
    property bool drawPlaceholders: true
    // Windows' logical 96 dpi screens read smaller than the other platforms'
    // at the same multiplier, hence the two values.
    property real dpMultiplier: osWindows ? 1.25 : 1.4
    property real spMultiplier: 1
    property int listItemDefaultDensity: 1
    readonly property bool osOSX: Device.isOSX()
    readonly property bool osWindows: Device.isWindows()
    readonly property bool osLinux: Device.isLinux()
    property string localeString: "en"
    readonly property var locale: Qt.locale(localeString)
    // Bound into translated texts so that a language switch re-evaluates them.
    property string localeChangeMarker: ""
}
