#include "voice/audio_device_manager.h"

#include "flog/flog.h"
#include "voice/ts3_client.h"

#include <QQmlEngine>

AudioDeviceManager::AudioDeviceManager(QObject* parent)
    : QObject(parent)
{
    if (!TS3Client::instance()) {
        FLOG_ERROR << "TS3 client is not initialized!" << flog::make_field("obj", *this);
        return;
    }
    hasVoiceClient_ = true;
}

void AudioDeviceManager::setPushToTalkActive(bool active)
{
    if (active == pushToTalkActive_)
        return;
    pushToTalkActive_ = active;
    emit pushToTalkActiveChanged(active);
}

void AudioDeviceManager::setVADLevel(float level)
{
    if (!hasVoiceClient_ || level == vadLevel_)
        return;
    vadLevel_ = level;
    emit vadLevelChanged();
}

void AudioDeviceManager::setVADVariant(QVariant level)
{
    bool ok = false;
    const float value = level.toFloat(&ok);
    if (ok)
        setVADLevel(value);
}

void AudioDeviceManager::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceManager>(
        "zediva", 1, 0, "AudioDeviceManager", QStringLiteral("Provided by the C++ side"));
}

std::ostream& operator<<(std::ostream& os, const AudioDeviceManager&)
{
    return os << "AudioDeviceManager";
}
