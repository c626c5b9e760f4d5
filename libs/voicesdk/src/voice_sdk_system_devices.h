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

// A few file reads that change whenever a sound card comes or goes or the
// ALSA set-up is edited: the card list, the device nodes and the times of the
// configuration files, below `root` ("/" outside tests).
std::string systemDeviceSignature(const std::string& root);

} // namespace voicesdk::detail
