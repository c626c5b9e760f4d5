/*
 * Feeds QML views from a flat list of device pointers and brings that list in line with a fresh
 * one without a model reset. The update works out the differences by unique device name, appends
 * the new devices, then removes the vanished ones row by row, so that views keep their place.
 * Index lookups check their bounds and answer with an empty value.
 */
#include "voice/audio_device_base_model.h"

#include "types/qml_module.h"
#include "voice/audio_device_info.h"

#include <QQmlEngine>
#include <QSet>

#include <algorithm>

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

void AudioDeviceBaseModel::update(const QList<AudioDeviceInfo*>& devices)
{
    // Both differences are worked out before a row changes. Rows A, B against a given list B, C
    // make C added and A removed; the rows go A, B, C and end as B, C.
    QSet<QString> given;
    for (AudioDeviceInfo* d : devices)
        given.insert(d->uniqueDeviceName());
    QSet<QString> present;
    for (AudioDeviceInfo* d : qAsConst(devices_))
        present.insert(d->uniqueDeviceName());

    QList<AudioDeviceInfo*> added;
    for (AudioDeviceInfo* d : devices)
        if (!present.contains(d->uniqueDeviceName()))
            added.append(d);
    QList<AudioDeviceInfo*> removed;
    for (AudioDeviceInfo* d : qAsConst(devices_))
        if (!given.contains(d->uniqueDeviceName()))
            removed.append(d);

    for (AudioDeviceInfo* d : qAsConst(added)) {
        QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
        beginInsertRows(QModelIndex(), devices_.size(), devices_.size());
        devices_.append(d);
        endInsertRows();
        emit deviceAdded(d);
    }
    for (AudioDeviceInfo* d : qAsConst(removed)) {
        // Looked up per removal, because a row taken out shifts the ones below it up.
        const int row = devices_.indexOf(d);
        if (row < 0)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        devices_.removeAt(row);
        endRemoveRows();
        emit deviceRemoved(d);
    }
    emit emptyChanged();
}

void AudioDeviceBaseModel::registerType()
{
    qmlRegisterUncreatableType<AudioDeviceBaseModel>(qml_module::uri, qml_module::versionMajor,
        qml_module::versionMinor, "AudioDeviceBaseModel", QString::fromLatin1(qml_reason::providedByCppSide));
}
