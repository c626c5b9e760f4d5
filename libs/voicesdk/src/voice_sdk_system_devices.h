#pragma once

#include "voice_sdk_hook.h"

#include <string>
#include <vector>

namespace voicesdk::detail {

// The machine's capture and playback devices with their defaults; empty lists
// when it has none or no application object exists yet.
void querySystemDevices(std::vector<Device>& capture, std::string& captureDefault, std::vector<Device>& playback,
    std::string& playbackDefault);

} // namespace voicesdk::detail
