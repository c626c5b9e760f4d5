import QtQuick 2.15
import zediva 1.0

// What the interface remembers between runs. First-run values come from
// "app_settings_defaults.ini" beside the program; only values that differ from
// them end up in the user's file. Entries whose empty value means "nothing
// chosen yet" do not warn when the defaults leave them out.
DynSettings {
    id: root

    filename: "app_settings_local.ini"
    defaultsFilename: "app_settings_defaults.ini"

    property alias mainWindowGeometrySetting: _mainWindowGeometry
    property alias captureRegionSetting: _captureRegion
    property alias visibilitySetting: _visibility
    property alias audioEnabledSetting: _audioEnabled
    property alias pushToTalkSetting: _pushToTalk
    property alias pttKeysSetting: _pttKeys
    property alias drawCursorSetting: _drawCursor
    property alias colorPaletteSetting: _colorPalette
    property alias experimentalSetting: _experimental
    property alias hqCameraVideoSetting: _hqCameraVideo
    property alias mirrorLocalVideoSetting: _mirrorLocalVideo
    property alias hqScreenVideoSetting: _hqScreenVideo
    property alias lastSelectedVideoDeviceSetting: _lastSelectedVideoDevice
    property alias lastSelectedAudioInputDeviceSetting: _lastSelectedAudioInputDevice
    property alias lastSelectedAudioOutputDeviceSetting: _lastSelectedAudioOutputDevice
    property alias robohashAvatars: _robohashAvatars
    property alias autoActivateMic: _autoActivateMic
    property alias autoActivateCam: _autoActivateCam
    property alias sidebarAnchor: _sidebarAnchor
    property alias darkTheme: _darkTheme

    Setting { id: _mainWindowGeometry; key: "MainWindowGeometry"; type: Setting.RectF; warnWhenInvalid: false }
    Setting { id: _captureRegion; key: "CaptureRegion"; type: Setting.RectF; warnWhenInvalid: false }
    Setting { id: _visibility; key: "Visibility"; type: Setting.Int }
    Setting { id: _audioEnabled; key: "AudioEnabled"; type: Setting.Bool }
    Setting { id: _pushToTalk; key: "PushToTalk"; type: Setting.Bool }
    Setting { id: _pttKeys; key: "PTTKeys"; type: Setting.List }
    Setting { id: _drawCursor; key: "DrawCursor"; type: Setting.Bool }
    Setting { id: _colorPalette; key: "ColorPalette"; type: Setting.String }
    Setting { id: _experimental; key: "Experimental"; type: Setting.Bool }
    Setting { id: _hqCameraVideo; key: "HQCameraVideo"; type: Setting.Bool }
    Setting { id: _mirrorLocalVideo; key: "MirrorLocalVideo"; type: Setting.Bool }
    Setting { id: _hqScreenVideo; key: "HQScreenVideo"; type: Setting.Bool }
    Setting { id: _lastSelectedVideoDevice; key: "LastSelectedVideoDevice"; type: Setting.String; warnWhenInvalid: false }
    Setting {
        id: _lastSelectedAudioInputDevice
        key: "LastSelectedAudioInputDevice"
        type: Setting.String
        warnWhenInvalid: false
    }
    Setting {
        id: _lastSelectedAudioOutputDevice
        key: "LastSelectedAudioOutputDevice"
        type: Setting.String
        warnWhenInvalid: false
    }
    Setting { id: _robohashAvatars; key: "RobohashAvatars"; type: Setting.Bool; warnWhenInvalid: false }
    Setting { id: _autoActivateMic; key: "AutoActivateMic"; type: Setting.Bool }
    Setting { id: _autoActivateCam; key: "AutoActivateCam"; type: Setting.Bool }
    Setting { id: _sidebarAnchor; key: "SidebarAnchor"; type: Setting.String }
    Setting { id: _darkTheme; key: "DarkTheme"; type: Setting.Bool }
}
