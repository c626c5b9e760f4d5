import QtQuick 2.15 as QQ

QQ.Rectangle {
    id: root

    property Units units: Units {
        host: root
    }
}
