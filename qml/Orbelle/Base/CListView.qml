import QtQuick 2.15 as QQ

QQ.ListView {
    id: root

    property Units units: Units {
        host: root
    }
}
