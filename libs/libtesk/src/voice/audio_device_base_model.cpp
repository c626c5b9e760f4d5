#include "voice/audio_device_base_model.h"

#include "voice/audio_device_info.h"

#include <QQmlEngine>

AudioDeviceBaseModel::AudioDeviceBaseModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int AudioDeviceBaseModel::rowCount(const QModelIndex&) const
{
    return devices_.size();
}

QVariant AudioDeviceBaseModel::data(const QModelIndex& index, int) const
{
    if (index.row() < 0 || index.row() >= devices_.size())
        return {};
    return QVariant::fromValue(devices_.at(index.row()));
}

QHash<int, QByteArray> AudioDeviceBaseModel::roleNames() const
{
    return { { Qt::UserRole + 1, "device" } };
}

AudioDeviceInfo* AudioDeviceBaseModel::getFromIndex(int index) const
{
    return index >= 0 && index < devices_.size() ? devices_.at(index) : nullptr;
}

void AudioDeviceBaseModel::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceBaseModel>(
        "zediva", 1, 0, "AudioDeviceBaseModel", QStringLiteral("Provided by the C++ side"));
}
