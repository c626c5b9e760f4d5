/*
 * Carries the names of one device, fixed at construction, and its selected and open flags, whose
 * setters signal real changes alone.
 */
#include "voice/audio_device_info.h"

#include "types/qml_module.h"

#include <QQmlEngine>

AudioDeviceInfo::AudioDeviceInfo(QString name, QString uniqueDeviceName, QObject* parent)
    : QObject(parent)
    , name_(std::move(name))
    , uniqueDeviceName_(std::move(uniqueDeviceName))
{
}

void AudioDeviceInfo::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    // Stored before the signal, so that a slot or binding reading it back gets the new value.
    selected_ = selected;
    emit selectedChanged();
}

void AudioDeviceInfo::setOpen(bool open)
{
    if (open == open_)
        return;
    open_ = open;
    emit openChanged();
}

void AudioDeviceInfo::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceInfo>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "AudioDeviceInfo", QString::fromLatin1(qml_reason::providedByCppSide));
}
