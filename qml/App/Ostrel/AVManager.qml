import QtQuick 2.15
import QtQml 2.15
import zediva 1.0
import App.Ostrel.Utils 1.0

// Where the user's intent (microphone, speaker, camera and screen on or off,
// the chosen devices, the pause flags), the upstreams the service grants and
// the connection state meet: it opens the audio devices, gives the captures
// their devices, feeds the encoders to the relay upstreams and remembers the
// chosen devices. Intent and choices outlive a lost connection, so capture
// resumes on reconnection without the user.
Item {
    id: root

    // The native application object (clientService), handed in like the
    // other inputs so that nothing here depends on who includes it.
    property QtObject application: null
    property QtObject config: null
    property QtObject settings: null
    // Notices stay in the list but are not shown this long after start, while
    // devices and connections come up on their own.
    property int completionDelay: 7500

    property bool isReady: false
    property bool isComplete: false

    property alias cameraQuality: _cameraQuality
    property alias screenQuality: _screenQuality
    property alias screenCapture: _screenCapture
    property alias cameraDeviceModel: _cameraDevices
    property alias screenRegionDeviceModel: _regionDevices

    readonly property QtObject selfUser: application ? application.clientService.self : null
    readonly property QtObject currentRoom: roomModel.room
    readonly property QtObject audioMediaUpstream: selfUser ? selfUser.audioMediaUpstream : null
    readonly property QtObject videoMediaUpstream: selfUser ? selfUser.videoMediaUpstream : null
    readonly property QtObject screenMediaUpstream: selfUser ? selfUser.screenMediaUpstream : null

    readonly property bool _serviceConnected: !!application && application.clientService.connected
    readonly property bool _voiceConnected: audioConnectionManager.connected

    readonly property bool audioInputPossible: !!config && config.audioUpstreamAllowed && _serviceConnected
                                               && _voiceConnected && !audioDeviceManager.inputDeviceModel.empty
    readonly property bool videoCameraInputPossible: !!config && config.videoUpstreamAllowed && _serviceConnected
                                                     && _cameraDevices.size > 0
    readonly property bool screenInputPossible: !!config && config.screenSharingAllowed && _serviceConnected

    readonly property bool audioInputOpen: audioDeviceManager.inputOpen
    readonly property bool audioOutputOpen: audioDeviceManager.outputOpen
    readonly property bool videoCameraInputOpen: !!_cameraCapture.device

    property bool audioInputEnabled: false
    property bool audioOutputEnabled: true
    property bool videoCameraInputEnabled: false
    property bool videoScreenInputEnabled: false

    readonly property bool _pushToTalk: !!settings && settings.pushToTalkSetting.value === true
    readonly property bool audioInputMuted: _pushToTalk && audioInputOpen && !audioDeviceManager.pushToTalkActive

    property bool webcamCapturePaused: false
    property bool screenCapturePaused: false
    property QtObject selectedVideoCameraCaptureDevice: null
    property QtObject selectedVideoScreenCaptureDevice: null

    property bool _started: false
    // The camera saved last time, until it shows up or start-up is over.
    property string _rememberedCamera: ""

    // Start-up happens once, when the main window completes.
    onEnabledChanged: {
        if (enabled && !_started) {
            videoCameraInputEnabled = true
            _start()
        }
        isReady = enabled
        _completionTimer.restart()
    }

    onSelfUserChanged: audioConnectionManager.user = selfUser
    onAudioMediaUpstreamChanged: audioConnectionManager.audioMediaUpstream = audioMediaUpstream
    onScreenMediaUpstreamChanged: streamManager.screenUpstreamMedia = screenMediaUpstream
    Component.onCompleted: {
        audioConnectionManager.user = selfUser
        audioConnectionManager.audioMediaUpstream = audioMediaUpstream
        streamManager.screenUpstreamMedia = screenMediaUpstream
    }

    function _start() {
        // Every saved device name is read before the device bindings below
        // come alive: they write the settings as soon as they are active.
        _rememberedCamera = settings.lastSelectedVideoDeviceSetting.value
        var input = audioDeviceManager.getDeviceByUniqueName(settings.lastSelectedAudioInputDeviceSetting.value)
        var output = audioDeviceManager.getDeviceByUniqueName(settings.lastSelectedAudioOutputDeviceSetting.value)
        _started = true

        videoDeviceManager.enableDeviceSearch(true)
        videoCameraInputEnabled = settings.autoActivateCam.value === true

        if (input)
            audioDeviceManager.selectedInputDevice = input
        if (output)
            audioDeviceManager.selectedOutputDevice = output
        audioInputEnabled = settings.autoActivateMic.value === true
    }

    function _notify(priority, titleId, message) {
        notificationManager.notify(_notifications, priority, qsTranslate("notification", titleId), message)
    }

    Connections {
        target: videoDeviceManager
        enabled: root._started

        function onDeviceWasAdded(device) {
            if (device.type === VideoDeviceInfo.Region) {
                root.selectedVideoScreenCaptureDevice = device
                return
            }
            if (device.type !== VideoDeviceInfo.Camera)
                return
            if (root._rememberedCamera !== "" && root._rememberedCamera === device.uniqueName) {
                root.selectedVideoCameraCaptureDevice = device
                root._rememberedCamera = ""
            }
            if (!root.selectedVideoCameraCaptureDevice)
                root.selectedVideoCameraCaptureDevice = _cameraDevices.getFirstAvailable()
            root._notify(NotificationInfo.Priority_High, "tr_video_device_detected", device.name)
        }

        function onDeviceWasRemoved(device) {
            if (device.type !== VideoDeviceInfo.Camera)
                return
            if (device === root.selectedVideoCameraCaptureDevice) {
                var next = _cameraDevices.getFirstAvailable()
                root.selectedVideoCameraCaptureDevice = next === device ? null : next
            }
            root._notify(NotificationInfo.Priority_High, "tr_video_device_removed", device.name)
        }
    }

    Connections {
        target: streamManager

        function onUpstreamChanged() {
            if (streamManager.upstream)
                streamManager.upstream.source = _cameraEncoder
        }

        function onScreenMarlixUpstreamChanged() {
            var upstream = streamManager.screenMarlixUpstream
            if (!upstream)
                return
            console.info("onScreenMarlixUpstreamChanged: " + upstream)
            upstream.source = _screenEncoder
        }
    }

    // Follows the current camera upstream, so a replaced one no longer feeds
    // the controller.
    Connections {
        target: streamManager.upstream
        ignoreUnknownSignals: true

        function onAvgQualityChanged() {
            _cameraQuality.updateAvgUpstreamQuality()
        }
    }

    Connections {
        target: audioConnectionManager

        function onConnectedChanged() {
            if (audioConnectionManager.connected)
                root._notify(NotificationInfo.Priority_Low, "tr_srv_audio_connected_title",
                             qsTranslate("notification", "tr_srv_audio_connected_message"))
            else
                root._notify(NotificationInfo.Priority_High, "tr_srv_audio_disconnected_title",
                             qsTranslate("notification", "tr_srv_audio_disconnected_message"))
        }
    }

    Connections {
        target: audioDeviceManager

        function onInputDeviceLost() {
            root.audioInputEnabled = false
        }
    }

    Connections {
        target: _cameraCapture

        function onDeviceChanged() {
            if (_cameraCapture.device)
                root._notify(NotificationInfo.Priority_Low, "tr_video_device_changed", _cameraCapture.device.name)
            else
                root._notify(NotificationInfo.Priority_Low, "tr_video_device_disabled", "tr_undefined")
        }
    }

    Binding {
        target: audioConnectionManager
        property: "wantConnect"
        value: root._serviceConnected
    }
    Binding {
        target: audioDeviceManager
        property: "inputOpen"
        value: root._voiceConnected && root.audioInputEnabled
    }
    Binding {
        target: audioDeviceManager
        property: "outputOpen"
        value: root._voiceConnected && root.audioOutputEnabled
    }
    Binding {
        target: audioDeviceManager
        property: "pushToTalkActive"
        value: root._voiceConnected && (!root._pushToTalk || _pushToTalkKeys.pressed)
    }
    Binding {
        target: streamManager
        property: "upstreamEnabled"
        value: !!_cameraCapture.device
    }
    Binding {
        target: streamManager
        property: "screenUpstreamEnabled"
        value: !!_screenCapture.device
    }

    // Written only from start-up on: before, they would store "" over the
    // devices saved last time.
    Binding {
        target: root.settings ? root.settings.lastSelectedVideoDeviceSetting : null
        property: "value"
        value: root.selectedVideoCameraCaptureDevice ? root.selectedVideoCameraCaptureDevice.uniqueName : ""
        when: root._started
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root.settings ? root.settings.lastSelectedAudioInputDeviceSetting : null
        property: "value"
        value: audioDeviceManager.selectedInputDevice ? audioDeviceManager.selectedInputDevice.uniqueDeviceName : ""
        when: root._started
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: root.settings ? root.settings.lastSelectedAudioOutputDeviceSetting : null
        property: "value"
        value: audioDeviceManager.selectedOutputDevice ? audioDeviceManager.selectedOutputDevice.uniqueDeviceName : ""
        when: root._started
        restoreMode: Binding.RestoreNone
    }

    NotificationContext {
        id: _notifications
        name: "avmanager"
        display: !_completionTimer.running
    }

    Timer {
        id: _completionTimer
        interval: root.completionDelay
        onTriggered: root.isComplete = true
    }

    KeyCombinationListener {
        id: _pushToTalkKeys
        // The ini file holds the codes as text.
        keyList: root._pushToTalk ? (root.settings.pttKeysSetting.value || []).map(Number) : []
    }

    VideoDeviceFilterProxyModel {
        id: _cameraDevices
        sourceModel: videoDeviceManager
        allowedTypes: [VideoDeviceInfo.Camera]
    }
    VideoDeviceFilterProxyModel {
        id: _regionDevices
        sourceModel: videoDeviceManager
        allowedTypes: [VideoDeviceInfo.Region]
    }

    VideoEncoder {
        id: _cameraEncoder
        bitrate: _cameraQuality.currentBPF
        codec: _cameraQuality.currentCodec
    }
    VideoCapture {
        id: _cameraCapture
        device: root._serviceConnected && root.videoCameraInputEnabled && !!root.config
                && root.config.videoUpstreamAllowed ? root.selectedVideoCameraCaptureDevice : null
        videoSurface: _cameraEncoder
        maxFrameSize: Qt.size(1920, 1200)
        frameSize: _cameraQuality.currentFrameSize
        fps: _cameraQuality.currentFPS
        pause: root.webcamCapturePaused
    }
    CameraQuality {
        id: _cameraQuality
        streamCount: userModel.size
        hqEnabled: !!root.settings && root.settings.hqCameraVideoSetting.value === true
        ecoEnabled: streamManager.ecoMode
        vipEnabled: !!root.selfUser && root.selfUser.vip

        onWantDisableHQMode: {
            root.settings.hqCameraVideoSetting.value = false
            root._notify(NotificationInfo.Priority_High, "tr_hq_video_auto_disabled_title",
                         qsTranslate("notification", "tr_hq_video_auto_disabled_message"))
        }
    }

    VideoEncoder {
        id: _screenEncoder
        bitrate: _screenQuality.currentBPF
        codec: VideoCodec.VP8
    }
    VideoCapture {
        id: _screenCapture
        device: root._serviceConnected && root.videoScreenInputEnabled && !!root.config
                && root.config.screenSharingAllowed ? root.selectedVideoScreenCaptureDevice : null
        maxFrameSize: _screenQuality.maxFrameSize
        videoSurface: _screenEncoder
        fps: _screenQuality.currentFPS
        pause: root.screenCapturePaused
        drawCursor: true
    }
    ScreenQuality {
        id: _screenQuality
        hqEnabled: !!root.settings && root.settings.hqScreenVideoSetting.value === true
        frameSize: _screenCapture.captureRegion
    }
}
