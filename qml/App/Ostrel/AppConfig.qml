import QtQuick 2.15

// Run-time switches of the interface, the permissions the meeting service
// grants and the shortcut tables. The main window hands in what it derives
// from: the native application object, the settings and the audio/video
// manager.
QtObject {
    id: root

    property QtObject application: null
    property QtObject settings: null
    property QtObject avManager: null

    // The service grants an upstream by announcing its stream, so the stream's
    // presence is the permission; nothing is asked for separately.
    readonly property bool audioUpstreamAllowed: !!avManager && !!avManager.audioMediaUpstream
    readonly property bool videoUpstreamAllowed: !!avManager && !!avManager.videoMediaUpstream
    readonly property bool screenSharingAllowed: !!avManager && !!avManager.screenMediaUpstream

    readonly property bool devMode: !!application && application.devMode && devModeEnabled
    property bool devModeEnabled: true
    property bool expMode: !!settings && settings.experimentalSetting.value === true
    property bool easterEggsEnabled: false
    property bool debugVideo: false
    property bool stageDevInfoLabel: false
    property bool screenshareAntiMirror: false

    // The outside service gets the MD5 of every participant id it draws, so it
    // is asked only while the user has switched it on.
    readonly property string robohashBaseUrl: "https://robohash.org/"
    property string avatarProvider: !!settings && settings.robohashAvatars.value === true ? robohashBaseUrl : ""

    // Sequences in QKeySequence notation; a comma separates chords typed one
    // after another.
    readonly property var userShortcuts: ({
        "audio_toggle": "Ctrl+A",
        "video_toggle": "Ctrl+Alt+C",
        "exp_toggle": "Ctrl+E",
        "fullscreen_toggle": "Ctrl+F",
        "promoteVipSelf": "Ctrl+Alt+V",
        "toggleEasterEggs": "Alt+O,Alt+S,Alt+W"
    })
    readonly property var devShortcuts: ({
        "addFakeUser": "Ctrl+Alt+1",
        "addFakeUserVip": "Ctrl+Alt+2",
        "testNotifications": "Ctrl+Alt+N",
        "toggleEcoMode": "Ctrl+Alt+E",
        "pauseWebcamCapture": "Ctrl+Alt+P",
        "pauseScreenCapture": "Ctrl+Alt+Shift+P",
        "toggleDevMode": "Ctrl+Alt+D",
        "setLocaleEn": "Ctrl+Alt+U",
        "setLocaleDe": "Ctrl+Alt+I",
        "toggleTheme": "Ctrl+Alt+T",
        "toggleCanScreenshare": "Ctrl+Alt+S"
    })
}
