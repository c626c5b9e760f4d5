import QtQuick 2.15 as QQ

QQ.Item {
    id: root

    property Units units: Units {
        host: root
    }
}
