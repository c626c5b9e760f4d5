import QtQuick 2.15
import App.Ostrel 1.0 as Ostrel

Ostrel.App {
    application: App
    this is not QML
}
