import QtQuick 2.15 as QQ

QQ.Flickable {
    id: root

    property Units units: Units {
        host: root
    }
}
