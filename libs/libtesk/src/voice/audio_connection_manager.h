#pragma once

#include <QObject>
#include <QString>

#include <ostream>

// Decides when the client holds a voice connection; one per process, on the
// main thread. Passes the voice wrapper's talk status on to the participant
// model (the nickname of a voice client is the participant id).
class AudioConnectionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(EAudioConnectionState state READ state NOTIFY stateChanged)

public:
    enum EImplType { Lib_TS3 = 0 };
    Q_ENUM(EImplType)
    enum EAudioConnectionState { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(EAudioConnectionState)

    AudioConnectionManager(int implementation, QObject* parent = nullptr);
    ~AudioConnectionManager() override;

    static AudioConnectionManager* instance() { return instance_; }
    static void registerType();

    EAudioConnectionState state() const { return state_; }

signals:
    void stateChanged();
    void userTalkStatusChanged(QString id, bool isTalking);

private:
    void initTS3Handler();

    static AudioConnectionManager* instance_;
    EImplType implementation_;
    EAudioConnectionState state_ = Disconnected;
};

std::ostream& operator<<(std::ostream& os, const AudioConnectionManager& manager);
