#pragma once

#include "voice/ts3_client_helpers.h"

#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <ostream>

class TS3DeviceHandler;

// The voice library's connect status, with the library's numbers.
enum class ELibTS3ConnectionState : int {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Establishing = 3,
    Established = 4,
};
Q_DECLARE_METATYPE(ELibTS3ConnectionState)
std::ostream& operator<<(std::ostream& os, ELibTS3ConnectionState state);

// The one process-wide wrapper of the voice SDK client library. Lives on the
// main thread. The library's callbacks run on its own thread: they read only
// the handler id and the library's nicknames and reach the wrapper by emitting
// signals, which arrive queued. A failed library start is logged and reported
// with errorOccurred; the wrapper stays usable so the client runs without voice.
class TS3Client : public QObject {
    Q_OBJECT

public:
    explicit TS3Client(QObject* parent = nullptr);
    ~TS3Client() override;

    static TS3Client* instance() { return instance_; }
    static void registerType();
    static QString errorText(unsigned int code);

    ELibTS3ConnectionState state() const { return state_; }
    uint64_t connectionHandlerId() const { return handlerId_; }
    bool pushToTalkActive() const { return pushToTalkActive_; }
    bool micMute() const { return micMute_; }
    TS3DeviceHandler* captureHandler() const { return capture_; }
    TS3DeviceHandler* playbackHandler() const { return playback_; }
    const QSet<QString>& muteList() const { return muteList_; }

    bool startServerConnection(
        const QString& host, quint16 port, const QString& nickname, const QString& serverPassword);
    bool stopServerConnection();
    bool setTestMode(bool enabled);

public slots:
    void userMuteList(const QSet<QString>& muteList);
    void setPushToTalkActive(bool active);
    void setMicMute(bool micMuted);

signals:
    void ts3ClientLibStateChanged(ELibTS3ConnectionState state);
    void stateChanged();
    void errorOccurred(uint code);
    void deviceListChanged(QString mode, bool inputDevice);
    void talkStatusChanged(QString name, bool isTalking);
    void clientListChanged();
    void pushToTalkActiveChanged();
    void micMuteChanged();

private slots:
    void onTs3ClientLibStateChanged(ELibTS3ConnectionState state);
    void updateMutedUsers();
    void updateInputActive();

private:
    friend struct TS3Callbacks;

    void initTS();
    void initServerConnectionHandler();
    void destroyServerConnection();

    static TS3Client* instance_;
    ELibTS3ConnectionState state_ = ELibTS3ConnectionState::Disconnected;
    // Written once during start-up, read by the library's callbacks.
    std::atomic<uint64_t> handlerId_ { 0 };
    bool pushToTalkActive_ = true;
    bool micMute_ = false;
    TS3DeviceHandler* capture_ = nullptr;
    TS3DeviceHandler* playback_ = nullptr;
    QSet<QString> muteList_;
};

// "TS3Client", or "TS3Client[nullptr]" for a missing one.
std::ostream& operator<<(std::ostream& os, const TS3Client& client);
std::ostream& operator<<(std::ostream& os, const TS3Client* client);
