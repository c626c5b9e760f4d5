#pragma once

#include "voice_sdk_hook.h"

#include <string>
#include <vector>

namespace voicesdk::detail {

// The machine's capture and playback devices with their defaults; empty lists
// when it has none or no application object exists yet. Costly: Qt Multimedia
// opens every device it lists to learn its formats.
void querySystemDevices(std::vector<Device>& capture, std::string& captureDefault, std::vector<Device>& playback,
    std::string& playbackDefault);

// One device as an audio plugin of Qt Multimedia lists it: the plugin ("alsa",
// "pulseaudio") and the device's name there.
struct ListedDevice {
    std::string realm;
    std::string name;
};

// The devices a user can pick among those listed: of ALSA its "default" and
// one entry per sound card, named as /proc/asound/cards (`cards`) names the
// card; a sound server's devices as they are. `listedDefault` is the name of
// the default device as listed; `defaultId` becomes its entry's id.
std::vector<Device> pickableDevices(const std::vector<ListedDevice>& listed, const std::string& cards,
    const std::string& listedDefault, std::string& defaultId);

// A few file reads that change whenever a sound card comes or goes or the
// ALSA set-up is edited: the card list, the device nodes and the times of the
// configuration files, below `root` ("/" outside tests).
std::string systemDeviceSignature(const std::string& root);

} // namespace voicesdk::detail
