import QtQuick 2.15 as QQ

QQ.Text {
    id: root

    property Units units: Units {
        host: root
    }
}
