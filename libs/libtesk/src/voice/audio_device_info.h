#pragma once

#include <QObject>
#include <QString>

// One capture or playback device as the voice library names it. Owned by the
// device handler that met it first; the models only show it. Main thread.
class AudioDeviceInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString uniqueDeviceName READ uniqueDeviceName CONSTANT)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool open READ open NOTIFY openChanged)

public:
    AudioDeviceInfo(QString name, QString uniqueDeviceName, QObject* parent = nullptr);

    static void registerType();

    QString name() const { return name_; }
    QString uniqueDeviceName() const { return uniqueDeviceName_; }
    bool isValid() const { return !name_.isEmpty() && !uniqueDeviceName_.isEmpty(); }
    bool selected() const { return selected_; }
    bool open() const { return open_; }

    void setSelected(bool selected);
    void setOpen(bool open);

signals:
    void selectedChanged();
    void openChanged();

private:
    QString name_;
    QString uniqueDeviceName_;
    bool selected_ = false;
    bool open_ = false;
};
