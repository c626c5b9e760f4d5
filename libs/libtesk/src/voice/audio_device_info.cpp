#include "voice/audio_device_info.h"

#include <QQmlEngine>

AudioDeviceInfo::AudioDeviceInfo(QString name, QString uniqueDeviceName, QObject* parent)
    : QObject(parent)
    , name_(std::move(name))
    , uniqueDeviceName_(std::move(uniqueDeviceName))
{
}

void AudioDeviceInfo::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceInfo>(
        "zediva", 1, 0, "AudioDeviceInfo", QStringLiteral("Provided by the C++ side"));
}
