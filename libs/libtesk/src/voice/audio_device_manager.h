#pragma once

#include <QObject>
#include <QVariant>

class AudioDeviceBaseModel;

// The interface's view of the voice devices. Needs the voice wrapper to exist
// before it is created; without one it stays empty and does nothing.
class AudioDeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pushToTalkActive READ pushToTalkActive WRITE setPushToTalkActive NOTIFY pushToTalkActiveChanged)
    Q_PROPERTY(float vadLevel READ vadLevel NOTIFY vadLevelChanged)

public:
    explicit AudioDeviceManager(QObject* parent = nullptr);

    static void registerType();

    bool pushToTalkActive() const { return pushToTalkActive_; }
    void setPushToTalkActive(bool active);
    // The voice-activation level last handed to the capture side.
    float vadLevel() const { return vadLevel_; }
    bool hasVoiceClient() const { return hasVoiceClient_; }

public slots:
    void setVADLevel(float level);
    void setVADVariant(QVariant level);

signals:
    void pushToTalkActiveChanged(bool pushToTalkActive);
    void vadLevelChanged();

private:
    bool hasVoiceClient_ = false;
    bool pushToTalkActive_ = true;
    float vadLevel_ = 0;
};

std::ostream& operator<<(std::ostream& os, const AudioDeviceManager& manager);
