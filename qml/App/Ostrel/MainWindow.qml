import QtQuick 2.15
import QtQuick.Window 2.15
import QtQml 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Theme 1.0
import Orbelle.Window 1.0 as KW
import zediva 1.0
import App.Ostrel.Components 1.0
import App.Ostrel.Components.Window 1.0
import App.Ostrel.Utils 1.0

// The main window and what stands around the room: where the window opens,
// the licence, the loading pane, the update bar and the notices of the
// service connection. Closing it never ends the program by itself: the close
// is refused and the application shuts down in order (streams, service
// connection, video threads), ending the event loop when all are done.
KW.CApplicationWindow {
    id: app

    property alias config: _config
    // Its isReady gates the room.
    property alias avManager: _avManager
    property alias settings: _settings
    property alias nfCtxApp: _nfCtxApp
    property alias nfCtxDev: _nfCtxDev
    readonly property size initalWindowSize: Qt.size(0.8, 0.8)
    readonly property QtObject currentRoom: roomModel.room
    property bool isShuttingDown: false
    property bool isCompleted: false
    property bool windowRestored: false
    readonly property rect virtualScreenGeometry: orbelleUtils.virtualScreenGeometry
    readonly property rect windowGeometry: Qt.rect(x, y, width, height)
    // The window is reset onto this screen, the first of the application's.
    property rect primaryScreenGeometry: {
        var s = Qt.application.screens[0];
        return s ? Qt.rect(s.virtualX, s.virtualY, s.width, s.height) : Qt.rect(0, 0, Screen.width, Screen.height);
    }
    readonly property QtObject languageSetting: coreSettings.setting("Language")
    readonly property QtObject vadLevelSetting: coreSettings.setting("VoiceActivationLevel")
    readonly property QtObject deployChannel: coreSettings.setting("DeployChannel")
    readonly property QtObject graylogOutputSetting: coreSettings.setting("GraylogOutput")
    readonly property QtObject verboseLoggingSetting: coreSettings.setting("VerboseLog")
    readonly property alias contentLoader: _contentLoader
    readonly property alias eulaLoader: _eulaLoader
    readonly property alias loadingPaneLoader: _loadingPaneLoader
    readonly property alias updatebar: _updatebar

    function dTr(context, id) {
        return qsTranslate(context, id) + App.languageChangeMarker;
    }
    function getWindowTitle() {
        return (currentRoom ? currentRoom.name : "") + " (" + userModel.size + ") - " + dTr("app", "tr_name") + " v"
                + appInfo.version + (appInfo.environment === "production" ? "" : ":" + appInfo.environment);
    }
    function showLoadingIndicator() {
        return App.clientService.validService && App.clientService.enabled;
    }
    function resetWindow() {
        var screen = primaryScreenGeometry;
        width = screen.width * initalWindowSize.width;
        height = screen.height * initalWindowSize.height;
        // The screen's own offset counts: a primary screen right of or below
        // another must get the window, not its neighbour.
        x = screen.x + (screen.width - width) / 2;
        y = screen.y + (screen.height - height) / 2;
    }
    function applyWindowSettings() {
        var saved = settings.mainWindowGeometrySetting.value;
        if (!saved || !orbelleUtils.virtualScreenContainsGeometry(saved)) {
            resetWindow();
            return;
        }
        width = saved.width;
        height = saved.height;
        x = saved.x;
        y = saved.y;
    }
    function startup() {
        applyWindowSettings();
        // Shown before anything else is built, so every component gets a
        // visible parent window.
        visible = true;
        isCompleted = true;
        _visibilityTimer.start();
        App.clientService.enabled = App.eulaAccepted;
    }
    function shutdown() {
        isShuttingDown = true;
        App.shutdown();
    }
    function resetSettings() {
        settings.reset();
        App.resetCoreSettings();
        _geometryTimer.restart();
        notificationManager.notify(_nfCtxApp, NotificationInfo.Priority_High,
                                   dTr("notification", "tr_settings_reset_title"),
                                   dTr("notification", "tr_settings_reset_message"));
    }
    function _geometryChanged() {
        if (isCompleted)
            _geometryTimer.restart();
    }

    visible: false
    width: 640
    height: 480
    minimumWidth: 320
    minimumHeight: 240
    color: Theme.color.bg_stage.hex
    title: getWindowTitle()

    onXChanged: _geometryChanged()
    onYChanged: _geometryChanged()
    onWidthChanged: _geometryChanged()
    onHeightChanged: _geometryChanged()
    onVisibilityChanged: if (windowRestored && !isShuttingDown)
                             settings.visibilitySetting.value = visibility
    onClosing: function (close) {
        close.accepted = false;
        shutdown();
    }
    Component.onCompleted: startup()

    AppSettings {
        id: _settings
    }
    AppConfig {
        id: _config

        application: App
        settings: _settings
        avManager: app.avManager
    }
    // Also wires the voice connection: the own participant, its audio
    // upstream, wanted while the service is connected.
    AVManager {
        id: _avManager

        application: App
        config: _config
        settings: _settings
        enabled: app.isCompleted
    }
    Shortcuts {
        application: App
        config: _config
        settings: _settings
        avManager: app.avManager
        window: app
        devNotificationContext: _nfCtxDev
        enabled: _contentLoader.status === Loader.Ready
    }
    NotificationContext {
        id: _nfCtxApp

        name: "app"
        display: true
    }
    NotificationContext {
        id: _nfCtxDev

        name: "dev"
        display: app.config.devMode
    }

    // No meeting-service traffic before the user has accepted the EULA.
    Binding {
        target: App.clientService
        property: "enabled"
        value: App.eulaAccepted
        when: app.isCompleted
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: Theme
        property: "paletteTheme"
        value: app.settings.colorPaletteSetting.value
        when: !!app.settings.colorPaletteSetting.value
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: Theme
        property: "darkTheme"
        value: app.settings.darkTheme.value
        restoreMode: Binding.RestoreNone
    }

    Connections {
        target: App.clientService

        function onConnectedChanged() {
            if (App.clientService.connected)
                notificationManager.notify(_nfCtxApp, NotificationInfo.Priority_Low,
                                           app.dTr("notification", "tr_srv_client_connected_title"),
                                           app.dTr("notification", "tr_srv_client_connected_message"));
            else
                notificationManager.notify(_nfCtxApp, NotificationInfo.Priority_High,
                                           app.dTr("notification", "tr_srv_client_disconnected_title"),
                                           app.dTr("notification", "tr_srv_client_disconnected_message"));
        }
        function onRoomIdChanged() {
            app.alert(0);
        }
    }
    Connections {
        target: orbelleUtils

        // A monitor that went away may have taken the window with it.
        function onVirtualScreenGeometryChanged() {
            if (!orbelleUtils.virtualScreenContainsGeometry(app.windowGeometry))
                app.resetWindow();
        }
    }

    Timer {
        id: _visibilityTimer

        // Applied once the window has settled on screen: a window shown
        // maximised or full screen right away would lose its windowed size.
        interval: 500
        onTriggered: {
            app.visibility = app.settings.visibilitySetting.value;
            app.windowRestored = true;
        }
    }
    Timer {
        id: _geometryTimer

        interval: 100
        onTriggered: {
            // Only a windowed geometry is worth restoring: maximised and full
            // screen ones come from the screen, not from the user.
            if (app.visibility === Window.Windowed)
                app.settings.mainWindowGeometrySetting.value = Qt.rect(app.x, app.y, app.width, app.height);
        }
    }

    Loader {
        active: B.OrbelleGlobals.osOSX
        sourceComponent: Menubar {
            onQuitRequested: app.shutdown()
        }
    }

    B.Item {
        id: _area

        anchors.top: _updatebar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            id: _contentLoader

            anchors.fill: parent
            asynchronous: true
            active: app.isCompleted && App.clientService.connected && (!app.avManager || app.avManager.isReady)
            opacity: status === Loader.Ready ? 1 : 0
            visible: opacity > 0
            sourceComponent: Content {}

            Behavior on opacity {
                B.CNumberAnimation {}
            }
        }
        Loader {
            id: _loadingPaneLoader

            anchors.fill: parent
            active: !app.isShuttingDown && _contentLoader.status !== Loader.Ready
            opacity: status === Loader.Ready ? 1 : 0
            visible: opacity > 0
            sourceComponent: LoadingPane {
                clientService: App.clientService
                spinnerShown: app.showLoadingIndicator()
                text: _eulaLoader.active ? app.dTr("app", "tr_accept_eula_to_connect")
                                         : !App.clientService.validService ? app.dTr("app", "tr_invalid_service") : ""
            }

            Behavior on opacity {
                B.CNumberAnimation {}
            }
        }
    }

    Updatebar {
        id: _updatebar

        application: App
    }
    Errorbar {
        show: false
    }

    Loader {
        id: _eulaLoader

        asynchronous: true
        active: App.clientService.validService && !App.eulaAccepted
        sourceComponent: EulaModal {
            visible: true
            application: App
            languageSetting: app.languageSetting
            darkThemeSetting: app.settings.darkTheme
            screenGeometry: app.primaryScreenGeometry
            onClosedWithoutAcceptance: app.shutdown()
        }
    }
}
