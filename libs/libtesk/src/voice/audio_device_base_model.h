#pragma once

#include <QAbstractListModel>
#include <QList>

class AudioDeviceInfo;

// List model of the devices of one direction, in the order they were first
// listed; the devices belong to the voice library's device handler, not to
// the model. Rows that stay keep their objects and places. Main thread.
class AudioDeviceBaseModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit AudioDeviceBaseModel(QObject* parent = nullptr);

    static void registerType();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool empty() const { return devices_.isEmpty(); }
    Q_INVOKABLE AudioDeviceInfo* getFromIndex(int index) const;
    // Brings the rows in line with `devices`, compared by unique device name.
    void update(const QList<AudioDeviceInfo*>& devices);

signals:
    void emptyChanged();
    void deviceAdded(AudioDeviceInfo* device);
    void deviceRemoved(AudioDeviceInfo* device);

private:
    QList<AudioDeviceInfo*> devices_;
};
