import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import zediva 1.0
import App.Ostrel 1.0
import App.Ostrel.Utils 1.0

// The application-wide shortcuts, typed as the user types them, under every
// combination of the native developer mode, its run-time suppression and the
// whole set being active.
TestCase {
    id: tc
    name: "Shortcuts"
    when: windowShown

    Window {
        id: mainWindow
        width: 320
        height: 240
        visible: true
    }

    QtObject {
        id: avManager
        property bool webcamCapturePaused: false
        property bool screenCapturePaused: false
        property QtObject audioMediaUpstream: null
        property QtObject videoMediaUpstream: null
        property QtObject screenMediaUpstream: null
    }

    NotificationContext {
        id: devContext
        name: "dev"
    }

    // These outlive each test's shortcut set, as they outlive it in the program.
    AppSettings {
        id: settings
    }
    AppConfig {
        id: config
        application: App
        settings: settings
        avManager: avManager
    }
    Component {
        id: shortcutsComponent
        Shortcuts {}
    }

    SignalSpy {
        id: fakeUserSpy
        target: App.clientService
        signalName: "addFakeUser"
    }
    SignalSpy {
        id: noticeSpy
        target: notificationManager
        signalName: "notificationReceived"
    }

    property QtObject shortcuts

    function init() {
        App.devMode = false
        App.clientService.roomId = "room-1"
        testBench.createSelf(["audio", "video"])
        settings.reset()
        config.devModeEnabled = true
        config.easterEggsEnabled = false
        shortcuts = createTemporaryObject(shortcutsComponent, tc, {
            config: config, settings: settings, avManager: avManager, application: App, window: mainWindow,
            devNotificationContext: devContext
        })
        verify(shortcuts)
        mainWindow.visibility = Window.Windowed
        streamManager.ecoMode = false
        coreSettings.setting("Language").value = "de"
        fakeUserSpy.clear()
        testBench.clearPermissionRequests()
        noticeSpy.clear()
    }

    // Everything a shortcut could change, so that a row can say exactly what
    // its keys must change and that nothing else moves.
    function snapshot() {
        return {
            visibility: mainWindow.visibility,
            vipRequests: requests(vip).length,
            screenshareRequests: requests(screenshare).length,
            easterEggs: config.easterEggsEnabled,
            fakeUsers: fakeUserSpy.count,
            notices: noticeSpy.count,
            ecoMode: streamManager.ecoMode,
            webcamPaused: avManager.webcamCapturePaused,
            screenPaused: avManager.screenCapturePaused,
            devModeEnabled: config.devModeEnabled,
            language: coreSettings.setting("Language").value,
            darkTheme: settings.darkTheme.value
        }
    }

    readonly property int vip: 0
    readonly property int screenshare: 1

    function requests(type) {
        return testBench.permissionRequests.filter(function (r) { return r[0] === type })
    }

    function changedFields(before, after) {
        var changed = []
        for (var k in before) {
            if (before[k] !== after[k])
                changed.push(k)
        }
        return changed.sort().join(",")
    }

    function test_gates_data() {
        // gate: "always" while the set is active, "config" with developer mode
        // in effect, "native" with the native developer mode alone.
        var shortcutRows = [
            { keys: "Ctrl+F", gate: "always", changes: "visibility" },
            { keys: "Ctrl+Alt+V", gate: "always", changes: "vipRequests" },
            { keys: "Alt+O,Alt+S,Alt+W", gate: "always", changes: "easterEggs" },
            { keys: "Ctrl+Alt+1", gate: "config", changes: "fakeUsers" },
            { keys: "Ctrl+Alt+2", gate: "config", changes: "fakeUsers" },
            { keys: "Ctrl+Alt+N", gate: "config", changes: "notices" },
            { keys: "Ctrl+Alt+E", gate: "config", changes: "ecoMode,notices" },
            { keys: "Ctrl+Alt+P", gate: "config", changes: "webcamPaused" },
            { keys: "Ctrl+Alt+Shift+P", gate: "config", changes: "screenPaused" },
            { keys: "Ctrl+Alt+S", gate: "config", changes: "screenshareRequests" },
            { keys: "Ctrl+Alt+D", gate: "native", changes: "devModeEnabled" },
            { keys: "Ctrl+Alt+U", gate: "native", changes: "language" },
            { keys: "Ctrl+Alt+T", gate: "native", changes: "darkTheme" },
            // Button shortcuts live with the title bar; Ctrl+E is bound nowhere.
            { keys: "Ctrl+A", gate: "never", changes: "" },
            { keys: "Ctrl+Alt+C", gate: "never", changes: "" },
            { keys: "Ctrl+E", gate: "never", changes: "" }
        ]
        var modes = [
            { tag: "no dev mode", active: true, nativeDev: false, devEnabled: true },
            { tag: "dev mode", active: true, nativeDev: true, devEnabled: true },
            { tag: "dev mode suppressed", active: true, nativeDev: true, devEnabled: false },
            { tag: "set inactive", active: false, nativeDev: true, devEnabled: true }
        ]
        var rows = []
        modes.forEach(function (m) {
            shortcutRows.forEach(function (s) {
                var open = m.active && (s.gate === "always" || (s.gate === "config" && m.nativeDev && m.devEnabled)
                                        || (s.gate === "native" && m.nativeDev))
                rows.push({ tag: s.keys + " / " + m.tag, keys: s.keys, active: m.active, nativeDev: m.nativeDev,
                            devEnabled: m.devEnabled, expected: open ? s.changes : "" })
            })
        })
        return rows
    }

    function test_gates(data) {
        App.devMode = data.nativeDev
        config.devModeEnabled = data.devEnabled
        shortcuts.enabled = data.active
        var before = snapshot()
        keySequence(data.keys)
        compare(changedFields(before, snapshot()), data.expected)
    }

    function test_developerModeSuppressedAndRestored() {
        App.devMode = true
        verify(config.devMode)
        keySequence("Ctrl+Alt+D")
        verify(!config.devMode)
        keySequence("Ctrl+Alt+1")
        compare(fakeUserSpy.count, 0)
        keySequence("Ctrl+Alt+D")
        verify(config.devMode)
        keySequence("Ctrl+Alt+1")
        compare(fakeUserSpy.count, 1)
    }

    function test_fakeUsersJoinTheOwnRoom() {
        App.devMode = true
        keySequence("Ctrl+Alt+1")
        keySequence("Ctrl+Alt+2")
        var calls = fakeUserSpy.signalArguments.map(function (a) { return Array.prototype.slice.call(a) })
        compare(calls, [["room-1", "self-id", false, 1], ["room-1", "self-id", true, 1]])
    }

    function test_testNotificationsHighThenMax() {
        App.devMode = true
        keySequence("Ctrl+Alt+N")
        compare(noticeSpy.count, 2)
        var first = noticeSpy.signalArguments[0][0]
        var second = noticeSpy.signalArguments[1][0]
        compare([first.priority, first.title, first.message], [NotificationInfo.Priority_High, "Priority High",
                                                               "Notification"])
        compare([second.priority, second.title, second.message], [NotificationInfo.Priority_Max, "Priority Max",
                                                                  "Notification"])
        compare(first.context, devContext)
    }

    function test_ecoModeNoticeFollowsNewState() {
        App.devMode = true
        keySequence("Ctrl+Alt+E")
        verify(streamManager.ecoMode)
        keySequence("Ctrl+Alt+E")
        verify(!streamManager.ecoMode)
        compare(noticeSpy.count, 2)
        var on = noticeSpy.signalArguments[0][0]
        var off = noticeSpy.signalArguments[1][0]
        compare(on.priority, NotificationInfo.Priority_Low)
        compare(on.context, devContext)
        compare([on.title, on.message], ["Eco mode", "Eco mode enabled"])
        compare([off.title, off.message], ["Eco mode", "Eco mode disabled"])
    }

    function test_localesAndTheme() {
        App.devMode = true
        keySequence("Ctrl+Alt+U")
        compare(coreSettings.setting("Language").value, "en")
        keySequence("Ctrl+Alt+I")
        compare(coreSettings.setting("Language").value, "de")
        var dark = settings.darkTheme.value
        keySequence("Ctrl+Alt+T")
        compare(settings.darkTheme.value, !dark)
    }

    function test_permissionRequestsToggleTheCurrentFlag() {
        App.devMode = true
        keySequence("Ctrl+Alt+V")
        keySequence("Ctrl+Alt+S")
        compare(testBench.permissionRequests, [[vip, true], [screenshare, true]])
        // A VIP asks to be demoted.
        testBench.createSelf(["audio"], true, true)
        testBench.clearPermissionRequests()
        keySequence("Ctrl+Alt+V")
        keySequence("Ctrl+Alt+S")
        compare(testBench.permissionRequests, [[vip, false], [screenshare, false]])
    }

    function test_withoutOwnParticipantNothingIsRequested() {
        App.devMode = true
        testBench.removeSelf()
        keySequence("Ctrl+Alt+1")
        keySequence("Ctrl+Alt+V")
        compare(fakeUserSpy.count, 0)
        compare(testBench.permissionRequests, [])
    }

    function test_fullScreenReturnsToWindowed_data() {
        return [
            { tag: "from maximised", start: Window.Maximized },
            { tag: "from windowed", start: Window.Windowed }
        ]
    }

    function test_fullScreenReturnsToWindowed(data) {
        mainWindow.visibility = data.start
        keySequence("Ctrl+F")
        compare(mainWindow.visibility, Window.FullScreen)
        keySequence("Ctrl+F")
        compare(mainWindow.visibility, Window.Windowed)
    }

    function test_easterEggChordsInOrderOnly() {
        keySequence("Alt+O,Alt+S,Alt+W")
        verify(config.easterEggsEnabled)
        keySequence("Alt+O,Alt+S,Alt+W")
        verify(!config.easterEggsEnabled)
        keySequence("Alt+S,Alt+O,Alt+W")
        keySequence("Alt+W")
        verify(!config.easterEggsEnabled)
    }
}
