import QtQuick 2.15
import QtQuick.Window 2.15
import zediva 1.0

// The application-wide keyboard shortcuts of both tables, apart from the two
// that belong to the title bar's buttons. The whole set follows `enabled`,
// which the main window binds to the room content being loaded; within it
// every shortcut has its own condition.
Item {
    id: root

    required property QtObject config
    required property QtObject settings
    required property QtObject avManager
    // The native application object (devMode, clientService).
    required property QtObject application
    required property Window window
    // Where the developer notices go; the main window's "dev" context.
    required property NotificationContext devNotificationContext

    visible: false

    readonly property QtObject _self: application.clientService.self
    readonly property bool _devMode: enabled && config.devMode
    readonly property bool _nativeDevMode: enabled && application.devMode

    function _addFakeUser(vip) {
        if (!_self)
            return
        application.clientService.addFakeUser(application.clientService.roomId, _self.id, vip, 1)
    }

    Shortcut {
        sequence: root.config.userShortcuts["fullscreen_toggle"]
        context: Qt.ApplicationShortcut
        enabled: root.enabled
        // Leaving full screen goes to the windowed state even when the window
        // was maximised before: the platform does not report that state back.
        onActivated: root.window.visibility = root.window.visibility === Window.FullScreen ? Window.Windowed
                                                                                          : Window.FullScreen
    }
    Shortcut {
        sequence: root.config.userShortcuts["promoteVipSelf"]
        context: Qt.ApplicationShortcut
        enabled: root.enabled
        // Only a request: the service decides and the next participant update
        // carries its answer.
        onActivated: if (root._self) root._self.vip = !root._self.vip
    }
    Shortcut {
        sequence: root.config.userShortcuts["toggleEasterEggs"]
        context: Qt.ApplicationShortcut
        enabled: root.enabled
        onActivated: root.config.easterEggsEnabled = !root.config.easterEggsEnabled
    }

    Shortcut {
        sequence: root.config.devShortcuts["addFakeUser"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: root._addFakeUser(false)
    }
    Shortcut {
        sequence: root.config.devShortcuts["addFakeUserVip"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: root._addFakeUser(true)
    }
    Shortcut {
        sequence: root.config.devShortcuts["testNotifications"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: {
            notificationManager.notify(root.devNotificationContext, NotificationInfo.Priority_High, "Priority High",
                                       "Notification")
            notificationManager.notify(root.devNotificationContext, NotificationInfo.Priority_Max, "Priority Max",
                                       "Notification")
        }
    }
    Shortcut {
        sequence: root.config.devShortcuts["toggleEcoMode"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: {
            streamManager.ecoMode = !streamManager.ecoMode
            var state = streamManager.ecoMode ? "enabled" : "disabled"
            notificationManager.notify(root.devNotificationContext, NotificationInfo.Priority_Low,
                                       qsTranslate("notification", "tr_eco_mode_" + state + "_title"),
                                       qsTranslate("notification", "tr_eco_mode_" + state + "_msg"))
        }
    }
    Shortcut {
        sequence: root.config.devShortcuts["pauseWebcamCapture"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: root.avManager.webcamCapturePaused = !root.avManager.webcamCapturePaused
    }
    Shortcut {
        sequence: root.config.devShortcuts["pauseScreenCapture"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: root.avManager.screenCapturePaused = !root.avManager.screenCapturePaused
    }
    Shortcut {
        sequence: root.config.devShortcuts["toggleCanScreenshare"]
        context: Qt.ApplicationShortcut
        enabled: root._devMode
        onActivated: if (root._self) root._self.canScreenshare = !root._self.canScreenshare
    }

    // These follow the native developer mode alone, so that developer mode
    // can be switched back on after it was suppressed.
    Shortcut {
        sequence: root.config.devShortcuts["toggleDevMode"]
        context: Qt.ApplicationShortcut
        enabled: root._nativeDevMode
        onActivated: root.config.devModeEnabled = !root.config.devModeEnabled
    }
    Shortcut {
        sequence: root.config.devShortcuts["setLocaleEn"]
        context: Qt.ApplicationShortcut
        enabled: root._nativeDevMode
        onActivated: coreSettings.setting("Language").value = "en"
    }
    Shortcut {
        sequence: root.config.devShortcuts["setLocaleDe"]
        context: Qt.ApplicationShortcut
        enabled: root._nativeDevMode
        onActivated: coreSettings.setting("Language").value = "de"
    }
    Shortcut {
        sequence: root.config.devShortcuts["toggleTheme"]
        context: Qt.ApplicationShortcut
        enabled: root._nativeDevMode
        onActivated: root.settings.darkTheme.value = !root.settings.darkTheme.value
    }
}
