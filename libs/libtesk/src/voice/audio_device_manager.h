#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <ostream>

class AudioDeviceBaseModel;
class AudioDeviceInfo;
class TS3Client;
class TS3DeviceHandler;

// The interface's view of the voice devices: a model per direction, the
// selected device and open state of each, push-to-talk, the voice-activation
// level and a live input level. Works on the voice wrapper's device handlers;
// without a wrapper at construction it stays empty and does nothing. The
// wrapper is deleted first at shutdown, so nothing here touches it then.
// Main thread.
class AudioDeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(AudioDeviceBaseModel* inputDeviceModel READ inputDeviceModel CONSTANT)
    Q_PROPERTY(AudioDeviceBaseModel* outputDeviceModel READ outputDeviceModel CONSTANT)
    Q_PROPERTY(bool inputOpen READ inputOpen WRITE setInputOpen NOTIFY inputOpenChanged)
    Q_PROPERTY(AudioDeviceInfo* selectedInputDevice READ selectedInputDevice WRITE setSelectedInputDevice NOTIFY
            selectedInputDeviceChanged)
    Q_PROPERTY(bool outputOpen READ outputOpen WRITE setOutputOpen NOTIFY outputOpenChanged)
    Q_PROPERTY(AudioDeviceInfo* selectedOutputDevice READ selectedOutputDevice WRITE setSelectedOutputDevice NOTIFY
            selectedOutputDeviceChanged)
    Q_PROPERTY(bool pushToTalkActive READ pushToTalkActive WRITE setPushToTalkActive NOTIFY pushToTalkActiveChanged)
    Q_PROPERTY(float decibel READ decibel NOTIFY decibelChanged)
    Q_PROPERTY(bool decibelUpdateEnabled READ decibelUpdateEnabled WRITE setDecibelUpdateEnabled NOTIFY
            decibelUpdateEnabledChanged)

public:
    explicit AudioDeviceManager(QObject* parent = nullptr);

    static void registerType();

    AudioDeviceBaseModel* inputDeviceModel() const { return inputModel_; }
    AudioDeviceBaseModel* outputDeviceModel() const { return outputModel_; }
    bool inputOpen() const;
    void setInputOpen(bool open);
    bool outputOpen() const;
    void setOutputOpen(bool open);
    AudioDeviceInfo* selectedInputDevice() const;
    void setSelectedInputDevice(AudioDeviceInfo* device);
    AudioDeviceInfo* selectedOutputDevice() const;
    void setSelectedOutputDevice(AudioDeviceInfo* device);
    // Starts true like the wrapper's, so the first write of false by the
    // interface is a change that reaches the wrapper.
    bool pushToTalkActive() const { return pushToTalkActive_; }
    void setPushToTalkActive(bool active);
    float decibel() const { return decibel_; }
    bool decibelUpdateEnabled() const { return timer_.isActive(); }
    void setDecibelUpdateEnabled(bool enabled);

    Q_INVOKABLE AudioDeviceInfo* getDeviceByUniqueName(const QString& uniqueDeviceName);

public slots:
    void deviceListChanged(QString mode, bool input);
    void setVADLevel(float level);
    void setVADVariant(QVariant level);

signals:
    void inputOpenChanged();
    void outputOpenChanged();
    void selectedInputDeviceChanged(AudioDeviceInfo* device);
    void selectedOutputDeviceChanged(AudioDeviceInfo* device);
    void pushToTalkActiveChanged(bool pushToTalkActive);
    void decibelChanged(float decibel);
    void decibelUpdateEnabledChanged(bool enabled);
    void inputDeviceLost();
    void outputDeviceLost();

private slots:
    void onDecibelTimerTick();

private:
    quint64 handlerId() const;
    bool writeSelected(TS3DeviceHandler* handler, AudioDeviceInfo* device);
    void setOpen(TS3DeviceHandler* handler, bool open);
    void refreshBranch(TS3DeviceHandler* handler, const QList<AudioDeviceInfo*>& devices, bool input);

    bool pushToTalkActive_ = true;
    AudioDeviceBaseModel* inputModel_ = nullptr;
    AudioDeviceBaseModel* outputModel_ = nullptr;
    float decibel_ = 0.f;
    QTimer timer_;
    QPointer<TS3Client> client_;
    QPointer<TS3DeviceHandler> capture_;
    QPointer<TS3DeviceHandler> playback_;
};

std::ostream& operator<<(std::ostream& os, const AudioDeviceManager& manager);
