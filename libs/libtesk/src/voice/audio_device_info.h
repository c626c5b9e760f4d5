#pragma once

#include <QObject>
#include <QString>

// One capture or playback device as the voice library names it.
class AudioDeviceInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString uniqueDeviceName READ uniqueDeviceName CONSTANT)

public:
    AudioDeviceInfo(QString name, QString uniqueDeviceName, QObject* parent = nullptr);

    static void registerType();

    QString name() const { return name_; }
    QString uniqueDeviceName() const { return uniqueDeviceName_; }
    bool isValid() const { return !name_.isEmpty() && !uniqueDeviceName_.isEmpty(); }

private:
    QString name_;
    QString uniqueDeviceName_;
};
