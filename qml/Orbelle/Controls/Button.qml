import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import Orbelle.Base 1.0 as B

C1.Button {
    id: root

    // The state the model reports; a click only asks for a change.
    property bool remoteChecked: false
    property B.Units units: B.Units {
        host: root
    }
}
