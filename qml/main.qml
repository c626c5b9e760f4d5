import QtQuick 2.15
import App.Ostrel 1.0 as Ostrel

// Qualified on purpose: an unqualified App would name the window type and
// hide the application object published as the context property "App".
Ostrel.App {
    application: App
}
