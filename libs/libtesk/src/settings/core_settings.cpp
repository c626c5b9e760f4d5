#include "settings/core_settings.h"

namespace core_settings {

const char* const localFilename = "core_settings_local.ini";
const char* const defaultsFilename = "core_settings_defaults.ini";

std::unique_ptr<DynSettings> create()
{
    auto settings
        = std::make_unique<DynSettings>(QString::fromLatin1(localFilename), QString::fromLatin1(defaultsFilename));
    // Language and the accepted EULA are empty until the user (or the start-up) chooses; their
    // absence from the defaults file is normal and not worth a warning.
    settings->addSetting(QStringLiteral("Language"), Setting::String, false);
    settings->addSetting(QStringLiteral("VoiceActivationLevel"), Setting::Double, true);
    settings->addSetting(QStringLiteral("DeployChannel"), Setting::String, true);
    settings->addSetting(QStringLiteral("GraylogOutput"), Setting::Bool, true);
    settings->addSetting(QStringLiteral("AcceptedEulaHash"), Setting::String, false);
    settings->addSetting(QStringLiteral("VerboseLog"), Setting::Bool, true);
    settings->addSetting(QStringLiteral("RelayAccessToken"), Setting::String, true);
    return settings;
}

} // namespace core_settings
