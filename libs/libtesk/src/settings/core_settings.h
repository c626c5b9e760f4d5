#pragma once

#include "settings/dyn_settings.h"

#include <memory>

// The client's own settings: language, voice activation level, update channel, log-server output,
// accepted EULA and verbose logging. The user's values live in "core_settings_local.ini"; the
// defaults belong to the installation and are read from "core_settings_defaults.ini" beside the
// program.
namespace core_settings {

extern const char* const localFilename;
extern const char* const defaultsFilename;

// Owned by the application object, hence no parent; its destruction writes the user's changes.
std::unique_ptr<DynSettings> create();

} // namespace core_settings
