import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import Orbelle.Base 1.0
import Orbelle.Theme 1.0
import zediva 1.0
import App.Ostrel 1.0

// The main window against the fake application object and real settings
// files: where it opens, what it remembers, which loader runs when, the
// title, the close and the notices of the service connection. The offscreen
// platform has one 800 x 600 screen at the origin.
TestCase {
    id: tc

    name: "MainWindow"
    when: windowShown

    readonly property string settingsFile: "app_settings_local.ini"

    Component {
        id: mainWindowComponent

        MainWindow {}
    }

    function init() {
        // The previous window writes its settings when it goes.
        wait(10);
        App.resetForTest();
        shellTest.removeSettingsFile(settingsFile);
        shellTest.clearUsers();
        shellTest.setRoom("", "");
        appInfo.version = "1.0.0";
        appInfo.environment = "production";
    }

    function makeWindow() {
        var w = createTemporaryObject(mainWindowComponent, tc);
        verify(w !== null);
        return w;
    }
    function sameRect(a, b) {
        return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
    }

    function test_startupGeometry_data() {
        return [{
                "tag": "nothing saved",
                "saved": undefined,
                "expected": Qt.rect(80, 60, 640, 480)
            }, {
                "tag": "saved inside",
                "saved": Qt.rect(10, 20, 400, 300),
                "expected": Qt.rect(10, 20, 400, 300)
            }, {
                "tag": "half outside",
                "saved": Qt.rect(600, 100, 400, 300),
                "expected": Qt.rect(80, 60, 640, 480)
            }, {
                "tag": "off every screen",
                "saved": Qt.rect(-2000, 0, 400, 300),
                "expected": Qt.rect(80, 60, 640, 480)
            }, {
                "tag": "empty",
                "saved": Qt.rect(0, 0, 0, 0),
                "expected": Qt.rect(80, 60, 640, 480)
            }];
    }
    function test_startupGeometry(d) {
        shellTest.writeSetting(settingsFile, "MainWindowGeometry", d.saved);
        var w = makeWindow();
        verify(w.visible);
        verify(w.isCompleted);
        verify(sameRect(w.windowGeometry, d.expected), JSON.stringify(w.windowGeometry));
    }

    function test_resetCentresOnThePrimaryScreenWithItsOffset() {
        var w = makeWindow();
        w.primaryScreenGeometry = Qt.rect(1000, 200, 1000, 500);
        w.resetWindow();
        // The platform confirms a new geometry through the event loop.
        tryVerify(function () {
            return sameRect(w.windowGeometry, Qt.rect(1100, 250, 800, 400));
        }, 2000, JSON.stringify(w.windowGeometry));
    }

    function test_onlyTheWindowedGeometryIsSaved() {
        var w = makeWindow();
        tryCompare(w, "windowRestored", true, 3000);
        w.visibility = Window.Windowed;
        w.x = 30;
        w.y = 40;
        tryVerify(function () {
            return sameRect(w.settings.mainWindowGeometrySetting.value, Qt.rect(30, 40, w.width, w.height));
        }, 3000);
        w.visibility = Window.Maximized;
        tryCompare(w, "visibility", Window.Maximized);
        w.x = 5;
        wait(300);
        verify(sameRect(w.settings.mainWindowGeometrySetting.value, Qt.rect(30, 40, 640, 480)),
               "a maximised window keeps the windowed geometry: "
               + JSON.stringify(w.settings.mainWindowGeometrySetting.value));
        w.visibility = Window.Windowed;
        w.x = 7;
        tryVerify(function () {
            return w.settings.mainWindowGeometrySetting.value.x === 7;
        }, 3000);
    }

    function test_savedVisibilityAppliedAfterStartThenWrittenBack() {
        shellTest.writeSetting(settingsFile, "Visibility", Window.Maximized);
        var w = makeWindow();
        compare(w.windowRestored, false);
        verify(w.visibility !== Window.Maximized, "applied only once the window has settled");
        compare(w.settings.visibilitySetting.value, Window.Maximized, "the first show is not written back");
        tryCompare(w, "windowRestored", true, 3000);
        compare(w.visibility, Window.Maximized);
        w.visibility = Window.Windowed;
        compare(w.settings.visibilitySetting.value, Window.Windowed);
        w.isShuttingDown = true;
        w.visibility = Window.Minimized;
        compare(w.settings.visibilitySetting.value, Window.Windowed, "frozen while shutting down");
    }

    function test_title_data() {
        return [{
                "tag": "room, production",
                "room": "Room A",
                "environment": "production",
                "title": "Room A (3) - ostrel v1.0.0"
            }, {
                "tag": "room, staging",
                "room": "Room A",
                "environment": "staging",
                "title": "Room A (3) - ostrel v1.0.0:staging"
            }, {
                "tag": "no room, production",
                "room": "",
                "environment": "production",
                "title": " (3) - ostrel v1.0.0"
            }, {
                "tag": "no room, dev",
                "room": "",
                "environment": "dev",
                "title": " (3) - ostrel v1.0.0:dev"
            }];
    }
    function test_title(d) {
        ["a", "b", "c"].forEach(function (id) {
            shellTest.addUser(id, {
                    "name": "User " + id
                });
        });
        if (d.room !== "")
            shellTest.setRoom("room-a", d.room);
        appInfo.environment = d.environment;
        var w = makeWindow();
        compare(w.title, d.title);
        shellTest.addUser("d", {
                "name": "User d"
            });
        verify(w.title.indexOf("(4)") >= 0, "the title follows the room");
    }

    // validService, eulaAccepted, connected, avReady -> which loaders run.
    function test_loaders_data() {
        var rows = [];
        [false, true].forEach(function (valid) {
            [false, true].forEach(function (accepted) {
                [false, true].forEach(function (connected) {
                    var eula = valid && !accepted;
                    rows.push({
                            "tag": "valid " + valid + ", accepted " + accepted + ", connected " + connected,
                            "valid": valid,
                            "accepted": accepted,
                            "connected": connected,
                            "eula": eula,
                            "content": connected,
                            "text": eula ? "Please accept the End User License Agreement (EULA) in order to use this software."
                                         : !valid ? "Join a meeting via the ostrel website." : ""
                        });
                });
            });
        });
        return rows;
    }
    function test_loaders(d) {
        App.clientService.validService = d.valid;
        App.eulaAccepted = d.accepted;
        App.clientService.connected = d.connected;
        var w = makeWindow();
        compare(w.eulaLoader.active, d.eula);
        compare(w.contentLoader.active, d.content);
        compare(App.clientService.enabled, d.accepted, "the service is used only after the EULA");
        if (d.content) {
            tryCompare(w.contentLoader, "status", Loader.Ready, 5000);
            compare(w.loadingPaneLoader.active, false);
        } else {
            compare(w.loadingPaneLoader.active, true);
            compare(findChild(w.loadingPaneLoader.item, "loadingText").text, d.text);
            compare(w.loadingPaneLoader.item.spinnerShown, d.valid && d.accepted);
        }
        if (d.eula) {
            tryCompare(w.eulaLoader, "status", Loader.Ready, 5000);
            tryCompare(w.eulaLoader.item, "visible", true);
        }
    }

    function test_contentGoesWithTheConnection() {
        App.eulaAccepted = true;
        App.clientService.validService = true;
        App.clientService.connected = true;
        var w = makeWindow();
        tryCompare(w.contentLoader, "status", Loader.Ready, 5000);
        App.clientService.connected = false;
        compare(w.contentLoader.active, false);
        compare(w.loadingPaneLoader.active, true);
        w.shutdown();
        compare(w.loadingPaneLoader.active, false, "nothing loads while shutting down");
    }

    function test_eulaAcceptanceEnablesTheService() {
        App.clientService.validService = true;
        var w = makeWindow();
        tryCompare(w.eulaLoader, "status", Loader.Ready, 5000);
        compare(App.clientService.enabled, false);
        w.eulaLoader.item.accept();
        compare(App.eulaAccepted, true);
        compare(App.clientService.enabled, true);
        compare(w.eulaLoader.active, false);
        compare(App.shutdownCalls, 0);
    }

    function test_eulaDeclinedEndsTheProgram() {
        App.clientService.validService = true;
        var w = makeWindow();
        tryCompare(w.eulaLoader, "status", Loader.Ready, 5000);
        tryCompare(w.eulaLoader.item, "visible", true);
        w.eulaLoader.item.decline();
        compare(App.shutdownCalls, 1);
        compare(w.isShuttingDown, true);
    }

    function test_closeIsRefusedAndShutsDownOnce() {
        var w = makeWindow();
        w.close();
        verify(w.visible, "the window stays");
        compare(App.shutdownCalls, 1);
        compare(w.isShuttingDown, true);
    }

    function test_languageSwitchReevaluatesTexts() {
        var w = makeWindow();
        var text = findChild(w.loadingPaneLoader.item, "loadingText");
        compare(text.text, "Join a meeting via the ostrel website.");
        App.updateStatus = UpdaterClass.UpdateReady;
        verify(w.updatebar.text.indexOf("A new version") === 0);
        coreSettings.setting("Language").value = "de";
        compare(text.text, "Treten Sie einem Meeting über die ostrel-Webseite bei.");
        verify(w.updatebar.text.indexOf("Eine neue Version") === 0);
        coreSettings.setting("Language").value = "xx";
        compare(text.text, "Join a meeting via the ostrel website.", "an unknown language falls back to English");
    }

    SignalSpy {
        id: noticeSpy

        target: notificationManager
        signalName: "notificationReceived"
    }

    function test_serviceNotices() {
        var w = makeWindow();
        noticeSpy.clear();
        App.clientService.connected = true;
        compare(noticeSpy.count, 1);
        var n = noticeSpy.signalArguments[0][0];
        compare(n.priority, NotificationInfo.Priority_Low);
        compare(n.title, "Client service connected");
        compare(n.message, " ");
        compare(n.context.name, "app");
        App.clientService.connected = false;
        compare(noticeSpy.count, 2);
        n = noticeSpy.signalArguments[1][0];
        compare(n.priority, NotificationInfo.Priority_High);
        compare(n.title, "Client service disconnected");
    }

    function test_resetSettings() {
        var w = makeWindow();
        tryCompare(w, "windowRestored", true, 3000);
        w.settings.darkTheme.value = !w.settings.darkTheme.value;
        var dark = w.settings.darkTheme.value;
        noticeSpy.clear();
        w.resetSettings();
        verify(w.settings.darkTheme.value !== dark, "the interface settings are back to their defaults");
        compare(App.resetCoreSettingsCalls, 1);
        compare(App.eulaAccepted, true, "a reset never withdraws the acceptance");
        compare(noticeSpy.count, 1);
        compare(noticeSpy.signalArguments[0][0].priority, NotificationInfo.Priority_High);
        compare(noticeSpy.signalArguments[0][0].title, "Default settings restored");
        tryVerify(function () {
            return sameRect(w.settings.mainWindowGeometrySetting.value, w.windowGeometry);
        }, 3000, "the geometry is saved again");
    }

    function test_themeFollowsTheSettings() {
        var w = makeWindow();
        w.settings.darkTheme.value = false;
        compare(Theme.darkTheme, false);
        w.settings.darkTheme.value = true;
        compare(Theme.darkTheme, true);
    }
}
