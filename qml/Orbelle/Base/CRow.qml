import QtQuick 2.15 as QQ

QQ.Row {
    id: root

    property Units units: Units {
        host: root
    }
}
