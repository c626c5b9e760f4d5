import QtQuick 2.15 as QQ

QQ.Column {
    id: root

    property Units units: Units {
        host: root
    }
}
