import QtQuick 2.15
import QtTest 1.15
import zediva 1.0
import App.Ostrel 1.0
import App.Ostrel.Models 1.0

// The interface's settings as shipped and as kept, and the configuration
// derived from them, from the native developer mode and from the upstreams the
// service grants.
TestCase {
    id: tc
    name: "AppSettings"

    Component {
        id: settingsComponent
        AppSettings {}
    }
    Component {
        id: configComponent
        AppConfig {}
    }
    Component {
        id: languagesComponent
        LanguageModel {}
    }
    QtObject {
        id: avManager
        property QtObject selfUser: App.clientService.self
        readonly property QtObject audioMediaUpstream: selfUser ? selfUser.audioMediaUpstream : null
        readonly property QtObject videoMediaUpstream: selfUser ? selfUser.videoMediaUpstream : null
        readonly property QtObject screenMediaUpstream: selfUser ? selfUser.screenMediaUpstream : null
    }

    function init() {
        testBench.removeLocalSettings()
        App.devMode = false
        testBench.removeSelf()
    }

    // The shipped first-run values; the two window rectangles are absent, so
    // the windows start centred on the primary screen.
    function test_shippedDefaults_data() {
        return [
            { tag: "MainWindowGeometry", alias: "mainWindowGeometrySetting", type: Setting.RectF, value: undefined },
            { tag: "CaptureRegion", alias: "captureRegionSetting", type: Setting.RectF, value: undefined },
            { tag: "Visibility", alias: "visibilitySetting", type: Setting.Int, value: 2 },
            { tag: "AudioEnabled", alias: "audioEnabledSetting", type: Setting.Bool, value: true },
            { tag: "PushToTalk", alias: "pushToTalkSetting", type: Setting.Bool, value: false },
            { tag: "PTTKeys", alias: "pttKeysSetting", type: Setting.List, value: ["16777249"] },
            { tag: "DrawCursor", alias: "drawCursorSetting", type: Setting.Bool, value: true },
            { tag: "ColorPalette", alias: "colorPaletteSetting", type: Setting.String, value: "Graphite" },
            { tag: "Experimental", alias: "experimentalSetting", type: Setting.Bool, value: false },
            { tag: "HQCameraVideo", alias: "hqCameraVideoSetting", type: Setting.Bool, value: true },
            { tag: "MirrorLocalVideo", alias: "mirrorLocalVideoSetting", type: Setting.Bool, value: true },
            { tag: "HQScreenVideo", alias: "hqScreenVideoSetting", type: Setting.Bool, value: true },
            { tag: "LastSelectedVideoDevice", alias: "lastSelectedVideoDeviceSetting", type: Setting.String, value: "" },
            { tag: "LastSelectedAudioInputDevice", alias: "lastSelectedAudioInputDeviceSetting",
              type: Setting.String, value: "" },
            { tag: "LastSelectedAudioOutputDevice", alias: "lastSelectedAudioOutputDeviceSetting",
              type: Setting.String, value: "" },
            { tag: "RobohashAvatars", alias: "robohashAvatars", type: Setting.Bool, value: false },
            { tag: "AutoActivateMic", alias: "autoActivateMic", type: Setting.Bool, value: true },
            { tag: "AutoActivateCam", alias: "autoActivateCam", type: Setting.Bool, value: false },
            { tag: "SidebarAnchor", alias: "sidebarAnchor", type: Setting.String, value: "right" },
            { tag: "DarkTheme", alias: "darkTheme", type: Setting.Bool, value: true }
        ]
    }

    function test_shippedDefaults(data) {
        var settings = createTemporaryObject(settingsComponent, tc)
        var entry = settings[data.alias]
        compare(entry, settings.setting(data.tag))
        compare(entry.type, data.type)
        if (data.value === undefined) {
            verify(!entry.value.width, "no saved rectangle")
        } else {
            compare(entry.value, data.value)
        }
    }

    function test_everyEntryDeclaredOnce() {
        var settings = createTemporaryObject(settingsComponent, tc)
        var keys = []
        for (var i = 0; i < settings.settings.length; ++i)
            keys.push(settings.settings[i].key)
        compare(keys.length, 20)
        compare(keys.filter(function (k, i) { return keys.indexOf(k) === i }).length, 20)
    }

    // The window geometry and the devices survive a restart; a reset brings
    // back the shipped values.
    function test_keptAcrossRunsAndReset() {
        var first = settingsComponent.createObject(tc)
        first.mainWindowGeometrySetting.value = Qt.rect(10, 20, 800, 600)
        first.lastSelectedVideoDeviceSetting.value = "cam-usb-2"
        first.visibilitySetting.value = 4
        first.destroy()
        wait(0)

        var second = createTemporaryObject(settingsComponent, tc)
        compare(second.mainWindowGeometrySetting.value, Qt.rect(10, 20, 800, 600))
        compare(second.lastSelectedVideoDeviceSetting.value, "cam-usb-2")
        compare(second.visibilitySetting.value, 4)

        second.reset()
        compare(second.visibilitySetting.value, 2)
        compare(second.lastSelectedVideoDeviceSetting.value, "")
        verify(!second.mainWindowGeometrySetting.value.width)
    }

    function test_permissionsFollowGrantedUpstreams_data() {
        return [
            { tag: "no participant", upstreams: null, allowed: [false, false, false] },
            { tag: "nothing granted", upstreams: [], allowed: [false, false, false] },
            { tag: "audio", upstreams: ["audio"], allowed: [true, false, false] },
            { tag: "camera", upstreams: ["video"], allowed: [false, true, false] },
            { tag: "screen", upstreams: ["screen"], allowed: [false, false, true] },
            { tag: "all", upstreams: ["audio", "video", "screen"], allowed: [true, true, true] }
        ]
    }

    function test_permissionsFollowGrantedUpstreams(data) {
        var config = createTemporaryObject(configComponent, tc, { application: App, avManager: avManager })
        if (data.upstreams !== null)
            testBench.createSelf(data.upstreams)
        compare([config.audioUpstreamAllowed, config.videoUpstreamAllowed, config.screenSharingAllowed],
                data.allowed)
    }

    function test_permissionWithdrawnWhenStreamGoes() {
        var config = createTemporaryObject(configComponent, tc, { application: App, avManager: avManager })
        testBench.createSelf(["audio", "video", "screen"])
        verify(config.screenSharingAllowed)
        testBench.setSelfUpstreams(["audio"])
        compare([config.audioUpstreamAllowed, config.videoUpstreamAllowed, config.screenSharingAllowed],
                [true, false, false])
    }

    function test_devModeNeedsNativeAndSwitch_data() {
        return [
            { tag: "native off", native: false, enabled: true, devMode: false },
            { tag: "native on", native: true, enabled: true, devMode: true },
            { tag: "suppressed", native: true, enabled: false, devMode: false },
            { tag: "both off", native: false, enabled: false, devMode: false }
        ]
    }

    function test_devModeNeedsNativeAndSwitch(data) {
        var config = createTemporaryObject(configComponent, tc, { application: App })
        App.devMode = data.native
        config.devModeEnabled = data.enabled
        compare(config.devMode, data.devMode)
    }

    function test_settingsDrivenSwitches() {
        var settings = createTemporaryObject(settingsComponent, tc)
        var config = createTemporaryObject(configComponent, tc, { application: App, settings: settings })
        compare(config.avatarProvider, "")
        settings.robohashAvatars.value = true
        verify(config.avatarProvider.indexOf("https://") === 0, config.avatarProvider)
        settings.robohashAvatars.value = false
        compare(config.avatarProvider, "")

        verify(!config.expMode)
        settings.experimentalSetting.value = true
        verify(config.expMode)
    }

    function test_languagesHaveCatalogs() {
        var languages = createTemporaryObject(languagesComponent, tc)
        var codes = []
        for (var i = 0; i < languages.count; ++i) {
            var entry = languages.get(i)
            codes.push(entry.code + (entry.fictional ? "*" : ""))
            verify(testBench.resourceExists(":/ostrel-" + entry.code + ".qm"), entry.code)
        }
        compare(codes, ["en", "de", "swg*"])
    }
}
