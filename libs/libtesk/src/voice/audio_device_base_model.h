#pragma once

#include <QAbstractListModel>
#include <QList>

class AudioDeviceInfo;

// List model of the devices of one direction, in display order; the devices
// belong to the voice library's device handler, not to the model.
class AudioDeviceBaseModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit AudioDeviceBaseModel(QObject* parent = nullptr);

    static void registerType();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE AudioDeviceInfo* getFromIndex(int index) const;

private:
    QList<AudioDeviceInfo*> devices_;
};
