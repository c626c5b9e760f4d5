import QtQuick 2.15
import QtTest 1.15
import zediva 1.0
import App.Ostrel 1.0

// The audio/video manager over the real device, voice, stream and
// notification objects: devices found, chosen, remembered and lost, the voice
// connection and push-to-talk, and what a lost service connection takes away
// and gives back.
TestCase {
    id: tc
    name: "AVManager"

    readonly property string camA: "pattern:320x240"
    readonly property string camB: "pattern:640x480"
    readonly property string camC: "pattern:160x120"

    AppSettings {
        id: appSettings
    }
    AppConfig {
        id: appConfig
        application: App
        settings: appSettings
        avManager: tc.av
    }
    Component {
        id: managerComponent
        AVManager {
            application: App
            config: appConfig
            settings: appSettings
            enabled: false
            completionDelay: 400
        }
    }

    SignalSpy {
        id: noticeSpy
        target: notificationManager
        signalName: "notificationReceived"
    }

    property QtObject av: null

    SignalSpy {
        id: frameSpy
        signalName: "videoFrameIn"
    }

    function init() {
        appSettings.reset()
        App.clientService.connected = false
        // The voice objects outlive each test's manager and its bindings.
        audioConnectionManager.wantConnect = false
        tryVerify(function () { return !audioConnectionManager.connected }, 10000, "voice disconnected")
        testBench.setCameras([])
        testBench.setMicrophones(["mic0", "mic1"])
        testBench.createSelf(["audio", "video", "screen"])
        noticeSpy.clear()
    }

    function cleanup() {
        av = null
    }

    function start(props) {
        av = createTemporaryObject(managerComponent, tc, props || {})
        av.enabled = true
        return av
    }

    function notices(titleText) {
        return noticeSpy.signalArguments.map(function (a) { return a[0] }).filter(function (n) {
            return n.title === titleText })
    }

    function connectService() {
        App.clientService.connected = true
        tryVerify(function () { return audioConnectionManager.connected }, 10000, "voice connected")
    }

    function test_readyAndCompleteAfterTheDelay() {
        var m = createTemporaryObject(managerComponent, tc)
        verify(!m.isReady)
        m.enabled = true
        verify(m.isReady)
        verify(!m.isComplete)
        tryVerify(function () { return m.isComplete }, 5000)
    }

    // Notices of the first moments go into the list but are not shown.
    function test_startNoticesListedButNotDisplayed() {
        start()
        testBench.setCameras([["Cam A", camA]])
        compare(notices("Camera detected").length, 1)
        var early = notices("Camera detected")[0]
        verify(!early.context.display)
        tryVerify(function () { return av.isComplete }, 5000)
        verify(early.context.display)
        compare(early.context.name, "avmanager")
    }

    // Shipped defaults do not switch the camera on: found and chosen, it
    // captures only once the user asks.
    function test_cameraChosenButNotCapturedUntilAsked() {
        start()
        connectService()
        testBench.setCameras([["Cam A", camA], ["Cam B", camB]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camA)
        verify(av.videoCameraInputPossible)
        verify(!av.videoCameraInputEnabled)
        verify(!av.videoCameraInputOpen)
        verify(!streamManager.upstreamEnabled)
        compare(appSettings.lastSelectedVideoDeviceSetting.value, camA)

        noticeSpy.clear()
        av.videoCameraInputEnabled = true
        verify(av.videoCameraInputOpen)
        verify(streamManager.upstreamEnabled)
        var changed = notices("Video device changed")
        compare(changed.length, 1)
        compare([changed[0].message, changed[0].priority], ["Cam A", NotificationInfo.Priority_Low])
    }

    function test_autoActivatedCameraCapturesOnceConnected() {
        appSettings.autoActivateCam.value = true
        start()
        testBench.setCameras([["Cam A", camA]])
        verify(av.videoCameraInputEnabled)
        verify(!av.videoCameraInputOpen, "no capture without the service")
        connectService()
        verify(av.videoCameraInputOpen)
    }

    function test_savedCameraReplacesAnEarlierOne() {
        appSettings.lastSelectedVideoDeviceSetting.value = camB
        start()
        testBench.setCameras([["Cam A", camA]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camA)
        testBench.setCameras([["Cam A", camA], ["Cam B", camB]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camB)
        compare(appSettings.lastSelectedVideoDeviceSetting.value, camB)
        // Once found, the saved name is forgotten: later cameras replace nothing.
        testBench.setCameras([["Cam A", camA], ["Cam B", camB], ["Cam C", camC]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camB)
        compare(notices("Camera detected").map(function (n) { return n.message }), ["Cam A", "Cam B", "Cam C"])
    }

    function test_removedCameraFallsBackToFirstThenNone() {
        appSettings.lastSelectedVideoDeviceSetting.value = camB
        appSettings.autoActivateCam.value = true
        start()
        connectService()
        testBench.setCameras([["Cam A", camA], ["Cam B", camB]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camB)
        verify(av.videoCameraInputOpen)

        testBench.setCameras([["Cam A", camA]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camA)
        verify(av.videoCameraInputOpen)

        testBench.setCameras([])
        compare(av.selectedVideoCameraCaptureDevice, null)
        verify(!av.videoCameraInputOpen)
        verify(!av.videoCameraInputPossible)
        var removed = notices("Video device disconnected")
        compare(removed.map(function (n) { return [n.message, n.priority] }),
                [["Cam B", NotificationInfo.Priority_High], ["Cam A", NotificationInfo.Priority_High]])
        compare(notices("Camera disabled").map(function (n) { return n.message }), ["tr_undefined"])
    }

    function test_removingAnotherCameraKeepsTheChoice() {
        start()
        testBench.setCameras([["Cam A", camA], ["Cam B", camB]])
        testBench.setCameras([["Cam A", camA]])
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camA)
        compare(notices("Video device disconnected").length, 1)
    }

    // Losing the service takes the captures and the voice connection away but
    // keeps what the user asked for, so reconnecting restores it.
    function test_serviceLossAndReconnection() {
        appSettings.autoActivateCam.value = true
        start()
        connectService()
        testBench.setCameras([["Cam A", camA]])
        verify(av.videoCameraInputOpen)
        verify(audioConnectionManager.wantConnect)
        noticeSpy.clear()

        App.clientService.connected = false
        verify(!audioConnectionManager.wantConnect)
        verify(!av.videoCameraInputOpen)
        verify(!streamManager.upstreamEnabled)
        verify(!streamManager.screenUpstreamEnabled)
        verify(av.videoCameraInputEnabled)
        compare(av.selectedVideoCameraCaptureDevice.uniqueName, camA)
        var disabled = notices("Camera disabled")
        compare(disabled.length, 1)
        compare([disabled[0].message, disabled[0].priority], ["tr_undefined", NotificationInfo.Priority_Low])
        tryVerify(function () { return !audioConnectionManager.connected }, 10000)

        connectService()
        verify(av.videoCameraInputOpen)
        verify(streamManager.upstreamEnabled)
        compare(notices("Video device changed").map(function (n) { return n.message }), ["Cam A"])
    }

    function test_voiceConnectionNotices() {
        start()
        connectService()
        var up = notices("Audio service connected")
        compare(up.length, 1)
        compare(up[0].priority, NotificationInfo.Priority_Low)
        testBench.dropVoiceConnections()
        tryVerify(function () { return notices("Audio service disconnected").length === 1 }, 10000)
        compare(notices("Audio service disconnected")[0].priority, NotificationInfo.Priority_High)
    }

    // The shipped defaults switch the microphone on; it opens with the voice
    // connection and only while permitted.
    function test_microphoneFollowsVoiceConnection() {
        start()
        verify(av.audioInputEnabled)
        verify(!av.audioInputOpen)
        verify(!av.audioInputPossible)
        connectService()
        verify(av.audioInputPossible)
        tryVerify(function () { return av.audioInputOpen }, 5000)
        verify(av.audioOutputOpen)
        verify(!av.audioInputMuted)
        testBench.setSelfUpstreams(["video"])
        verify(!av.audioInputPossible)
    }

    function test_savedMicrophoneChosenAtStart() {
        appSettings.lastSelectedAudioInputDeviceSetting.value = "mic1"
        start()
        compare(audioDeviceManager.selectedInputDevice.uniqueDeviceName, "mic1")
        compare(appSettings.lastSelectedAudioInputDeviceSetting.value, "mic1")
        audioDeviceManager.selectedInputDevice = audioDeviceManager.getDeviceByUniqueName("mic0")
        compare(appSettings.lastSelectedAudioInputDeviceSetting.value, "mic0")
    }

    function test_pushToTalk() {
        appSettings.pushToTalkSetting.value = true
        start()
        connectService()
        tryVerify(function () { return av.audioInputOpen }, 5000)
        verify(!audioDeviceManager.pushToTalkActive)
        verify(av.audioInputMuted)

        // The shipped keys are what the settings' hint says: Ctrl alone.
        testBench.globalKey(Qt.Key_Control, true)
        tryVerify(function () { return audioDeviceManager.pushToTalkActive }, 5000)
        verify(!av.audioInputMuted)
        testBench.globalKey(Qt.Key_Control, false)
        tryVerify(function () { return av.audioInputMuted }, 5000)

        appSettings.pushToTalkSetting.value = false
        verify(audioDeviceManager.pushToTalkActive)
        verify(!av.audioInputMuted)
    }

    function test_lostMicrophoneSwitchesIntentOff() {
        appSettings.lastSelectedAudioInputDeviceSetting.value = "mic1"
        start()
        connectService()
        tryVerify(function () { return av.audioInputOpen }, 5000)
        testBench.setMicrophones(["mic0"])
        tryVerify(function () { return !av.audioInputEnabled }, 5000)
        tryVerify(function () { return !av.audioInputOpen }, 5000)
    }

    // The setting is off before anyone hears of it.
    function test_hqSwitchedOffBeforeTheNotice() {
        start()
        verify(appSettings.hqCameraVideoSetting.value)
        var settingAtNotice = []
        var record = function (n) { settingAtNotice.push(appSettings.hqCameraVideoSetting.value) }
        notificationManager.notificationReceived.connect(record)
        av.cameraQuality.wantDisableHQMode()
        notificationManager.notificationReceived.disconnect(record)
        compare(settingAtNotice, [false])
        var n = notices("Improved video disabled")
        compare([n[0].message, n[0].priority], ["Insufficient bandwidth", NotificationInfo.Priority_High])
        verify(!av.cameraQuality.hqEnabled)
    }

    function test_cameraQualityInputs() {
        start()
        verify(av.cameraQuality.hqEnabled)
        streamManager.ecoMode = true
        verify(av.cameraQuality.ecoEnabled)
        streamManager.ecoMode = false
        verify(!av.cameraQuality.vipEnabled)
        testBench.createSelf(["audio"], true)
        verify(av.cameraQuality.vipEnabled)
    }

    function test_voiceGetsOwnParticipantAndAudioUpstream() {
        start()
        compare(audioConnectionManager.user, av.selfUser)
        testBench.createSelf(["video"])
        compare(audioConnectionManager.user, av.selfUser)
        compare(audioConnectionManager.audioMediaUpstream, null)
        testBench.setSelfUpstreams(["audio"])
        verify(audioConnectionManager.audioMediaUpstream)
    }

    // The last region device found is the one shared; sharing needs the
    // user's request, the service connection and the permission.
    function test_regionSharedOnRequestWhilePermitted() {
        start()
        connectService()
        testBench.setScreenDevices(true)
        compare(av.selectedVideoScreenCaptureDevice.type, VideoDeviceInfo.Region)
        verify(av.screenInputPossible)
        verify(!av.screenCapture.device)
        av.videoScreenInputEnabled = true
        compare(av.screenCapture.device, av.selectedVideoScreenCaptureDevice)

        testBench.setSelfUpstreams(["audio", "video"])
        verify(!av.screenInputPossible)
        verify(!av.screenCapture.device)
        testBench.setScreenDevices(false)
    }

    // The camera upstream the stream manager makes gets the camera encoder,
    // which the pattern camera's pictures reach, and its quality reports
    // reach the controller; it goes with the capture's device.
    function test_cameraUpstreamGetsItsEncoder() {
        appSettings.autoActivateCam.value = true
        start()
        connectService()
        testBench.setCameras([["Cam A", camA]])
        streamManager.setUpstreamId(testBench.silentRelayUrl("self-video"))
        tryVerify(function () { return !!streamManager.upstream && !!streamManager.upstream.source }, 5000)
        var camera = streamManager.upstream
        frameSpy.target = camera.source
        frameSpy.clear()
        frameSpy.wait(10000)
        var samples = av.cameraQuality.controller.avgArray.length
        camera.avgQualityChanged(0)
        camera.avgQualityChanged(0)
        compare(av.cameraQuality.controller.avgArray.length, samples + 2)

        av.videoCameraInputEnabled = false
        verify(!streamManager.upstreamEnabled)
        tryVerify(function () { return !streamManager.upstream }, 10000)
    }

    // The screen upstream follows the own screen stream and the screen
    // capture's device, and sends what the screen encoder makes.
    function test_screenUpstreamGetsTheScreenEncoder() {
        start()
        connectService()
        testBench.setScreenDevices(true)
        compare(streamManager.screenUpstreamMedia, av.screenMediaUpstream)
        verify(!streamManager.screenUpstreamEnabled)
        av.videoScreenInputEnabled = true
        verify(streamManager.screenUpstreamEnabled)
        tryVerify(function () { return !!streamManager.screenMarlixUpstream }, 5000)
        var screen = streamManager.screenMarlixUpstream
        compare([screen.source.codec, screen.source.bitrate], [VideoCodec.VP8, av.screenQuality.currentBPF])

        testBench.setSelfUpstreams(["audio", "video"])
        verify(!streamManager.screenUpstreamEnabled)
        compare(streamManager.screenUpstreamMedia, null)
        tryVerify(function () { return !streamManager.screenMarlixUpstream }, 10000)
        testBench.setScreenDevices(false)
    }
}
