import QtQuick 2.15

ColorAnimation {
    easing.type: Easing.OutExpo
    duration: 750
}
