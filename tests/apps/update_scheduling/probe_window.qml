import QtQuick 2.15
import QtQuick.Window 2.15

// The probe's root object: a plain window, so the scenarios drive the
// application object and nothing else reacts.
Window {
    visible: true
    width: 200
    height: 100
}
