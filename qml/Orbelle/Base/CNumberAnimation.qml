import QtQuick 2.15

NumberAnimation {
    // Simple transitions (opacity, a colour) read as sluggish at the full length.
    property bool complex: true

    easing.type: Easing.OutExpo
    duration: complex ? 375 : 145
}
