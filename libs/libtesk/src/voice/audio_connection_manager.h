#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <ostream>

class MediaStream;
class User;

// Decides when the client holds a voice connection, from the own participant,
// its audio upstream and the wish to be connected, all written by QML. A
// connection that drops after it was up is started again at once; attempts
// that never got that far are retried with a growing pause. Passes the voice
// wrapper's talk status on (the nickname of a voice client is the participant
// id) while the connection is up, and declares that nobody talks once it has
// ended, however it ended. One per process, on the main thread.
class AudioConnectionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(EAudioConnectionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(int errorCode READ errorCode NOTIFY errorCodeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(MediaStream* audioMediaUpstream READ audioMediaUpstream WRITE setAudioMediaUpstream NOTIFY
            audioMediaUpstreamChanged)
    Q_PROPERTY(User* user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(bool wantConnect READ wantConnect WRITE setWantConnect NOTIFY wantConnectChanged)
    Q_PROPERTY(bool testMode READ testMode WRITE setTestMode NOTIFY testModeChanged)

public:
    enum EImplType { Lib_TS3 = 0 };
    Q_ENUM(EImplType)
    enum EAudioConnectionState { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(EAudioConnectionState)

    // Pause before retrying an attempt that never connected, doubling up to
    // the maximum.
    struct Timings {
        int firstRetryMs = 1000;
        int maxRetryMs = 30000;
    };

    AudioConnectionManager(int implementation, QObject* parent = nullptr);
    ~AudioConnectionManager() override;

    static AudioConnectionManager* instance() { return instance_; }
    static void registerType();

    void setTimings(Timings timings) { timings_ = timings; }

    bool connected() const { return state_ == Connected; }
    EAudioConnectionState state() const { return state_; }
    int errorCode() const { return errorCode_; }
    QString error() const { return error_; }
    MediaStream* audioMediaUpstream() const { return audioMediaUpstream_; }
    User* user() const { return user_; }
    bool wantConnect() const { return wantConnect_; }
    bool testMode() const { return testMode_; }

    void setAudioMediaUpstream(MediaStream* stream);
    void setUser(User* user);
    void setWantConnect(bool wantConnect);
    void setTestMode(bool enabled);

    Q_INVOKABLE QString getErrorMessage(uint code) const;

public slots:
    void onStateChanged();
    void onConnectError(int code);
    void onAudioMediaStreamLost(QObject* stream);
    void onUserLost(QObject* user);

signals:
    void connectedChanged();
    void stateChanged();
    void errorCodeChanged();
    void errorChanged();
    void audioMediaUpstreamChanged();
    void userChanged();
    void wantConnectChanged();
    void testModeChanged(bool enabled);
    void userTalkStatusChanged(QString id, bool isTalking);
    // The voice connection has ended: every talking flag is to be cleared.
    void allTalkStopped();

private slots:
    void checkForConnect();
    void setError(QString error);
    void disconnectFromServer();

private:
    class TS3Client* ts3() const;
    void initTS3Handler();
    void resetRetry();
    void forwardTalk(const QString& id, bool isTalking);
    void endTalk();

    static AudioConnectionManager* instance_;
    EImplType implementation_;
    EAudioConnectionState state_ = Disconnected;
    int errorCode_ = 0;
    QString error_;
    MediaStream* audioMediaUpstream_ = nullptr;
    User* user_ = nullptr;
    bool wantConnect_ = false;
    bool connectRequested_ = false;
    bool testMode_ = false;

    Timings timings_;
    // Whether the running attempt got as far as Connected; a drop after that
    // is retried at once, a failure before it waits for retryTimer_.
    bool attemptConnected_ = false;
    int nextRetryMs_ = 0;
    QTimer retryTimer_;
    // Whether the library's talk events belong to a connection still ours.
    // Once the connection was stopped or lost the client has cleared every
    // talking flag itself; what the library still delivers of it (the
    // talk-stops of its farewell) may name participants already gone.
    bool talkOpen_ = false;
};

std::ostream& operator<<(std::ostream& os, AudioConnectionManager::EAudioConnectionState state);
