import QtQuick 2.15
import Orbelle.Base 1.0 as B
import Orbelle.Components.ListView.Items.Prefabs 1.0

// The device rows of the settings app: microphone, speaker and camera, each
// a list to pick from, disabled while there is nothing to pick.
B.CColumn {
    id: root

    required property QtObject settingsApp
    readonly property QtObject audioDevices: settingsApp.audioDevices
    readonly property QtObject avManager: settingsApp.avManager

    width: parent ? parent.width : 0

    DropDown {
        objectName: "microphoneDropDown"
        appActive: root.settingsApp.active
        enabled: root.settingsApp.hasMicrophone
        title: enabled ? dTr("settings", "tr_microphone") : dTr("settings", "tr_no_microphone")
        subtitle: root.audioDevices.selectedInputDevice ? root.audioDevices.selectedInputDevice.name
                                                        : dTr("settings", "tr_plug_in_microphone")
        model: root.audioDevices.inputDeviceModel
        delegate: CheckItem {
            primaryText: model.device ? model.device.name : ""
            remoteChecked: !!model.device && model.device.selected
            onClicked: root.audioDevices.selectedInputDevice = model.device
        }
    }
    DropDown {
        objectName: "speakerDropDown"
        appActive: root.settingsApp.active
        enabled: root.settingsApp.hasSpeaker
        title: enabled ? dTr("settings", "tr_speaker") : dTr("settings", "tr_no_speaker")
        subtitle: root.audioDevices.selectedOutputDevice ? root.audioDevices.selectedOutputDevice.name
                                                         : dTr("settings", "tr_plug_in_speaker")
        model: root.audioDevices.outputDeviceModel
        delegate: CheckItem {
            primaryText: model.device ? model.device.name : ""
            remoteChecked: !!model.device && model.device.selected
            onClicked: root.audioDevices.selectedOutputDevice = model.device
        }
    }
    DropDown {
        objectName: "cameraDropDown"
        appActive: root.settingsApp.active
        enabled: root.settingsApp.hasCamera
        title: enabled ? dTr("settings", "tr_camera") : dTr("settings", "tr_no_camera")
        subtitle: root.avManager && root.avManager.selectedVideoCameraCaptureDevice
                  ? root.avManager.selectedVideoCameraCaptureDevice.name : dTr("settings", "tr_plug_in_camera")
        model: root.settingsApp.cameras
        delegate: CheckItem {
            primaryText: model.device ? model.device.name : ""
            remoteChecked: !!model.device && !!root.avManager && !!root.avManager.selectedVideoCameraCaptureDevice
                           && root.avManager.selectedVideoCameraCaptureDevice.uniqueName === model.device.uniqueName
            onClicked: root.avManager.selectedVideoCameraCaptureDevice = model.device
        }
    }
}
