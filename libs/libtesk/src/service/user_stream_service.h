#pragma once

#include "flog/flood_guard.h"
#include "service/service_error.h"
#include "service/service_timings.h"
#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include <exception>
#include <memory>
#include <ostream>

namespace grpc {
class Channel;
}
namespace clientService {
class TCPClientEvent;
class TCPServerEvent;
} // namespace clientService
class CallCanceller;
class QSslSocket;
class QTimer;

// The participant event stream of one room: asks RoomInfo where the stream
// lives, connects over TLS, logs in with its first frame, turns participant,
// chat and status events into queued signals, pings, watches for silence,
// reconnects after every failure and closes with a reason on shutdown.
//
// Created on the main thread, then moved to the "userService" thread, where
// every slot, timer and socket event runs. Ends by deleting itself after
// shutdownSignal.
class UserStreamService : public QObject {
    Q_OBJECT

public:
    // `sslPeerName` is the name the server certificate must match; a wildcard
    // name ("*." + domain) is checked as a concrete name under that domain.
    // `calls` (may be null) lets the owner cancel RoomInfo from another thread.
    UserStreamService(std::shared_ptr<grpc::Channel> channel, QString sslPeerName, QByteArray accessToken,
        QString roomId, ServiceTimings timings = {}, std::shared_ptr<CallCanceller> calls = {});
    ~UserStreamService() override;

    // Qt 5.15 never matches a certificate against a peer name with a '*'
    // label, so "*.domain" becomes "events.domain", which any certificate for
    // the domain's wildcard (or for that name) matches. Other names stay.
    static QString concretePeerName(const QString& peerName);
    // The client version sent with RoomInfo: our build number, or 999999 for
    // a developer's own build.
    static int clientVersion();

    // Where the connection stands. Every change goes through setPhase, which
    // logs it and starts or stops what belongs to the phase.
    enum class Phase {
        Waiting, // no connection; the reconnect timer (unless a fatal error stopped it) leads on
        Connecting, // RoomInfo answered, TCP under way
        Handshake, // TCP up, TLS under way; the watchdog runs from here on
        LoggedIn, // the login frame went out; pings may follow
        Connected, // the first participant reply came: the stream is usable
        Closing, // a drop was decided; whatever still arrives is neither parsed nor logged
        ShuttingDown, // told to end; the object deletes itself once the socket is closed
    };

signals:
    void shutdownSignal(ShutdownReason reason);
    void userUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams);
    void userLeft(QString id);
    void statusChanged(bool connected);
    void serviceError(ServiceError::Code code);
    // The chat messages of one read, in order: a burst crosses to the main
    // thread as a few signals, not one per message.
    void newChatMsgs(QList<ChatMsgInfo> chatMsgs);

private slots:
    void doShutdown(ShutdownReason reason);
    void socketSslErrors(const QList<QSslError>& errors);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError socketError);
    void socketConnected();
    void socketHasData();
    void reconnect();
    void ping();
    void connectionWatchdogFired();
    void closeDeadlinePassed();

private:
    void sendAuthMessage();
    void sendGracefulDisconnectMessage(ShutdownReason reason);
    bool sendMsg(const clientService::TCPClientEvent& event);
    void scheduleReconnect();
    void processIncomingMsg(const clientService::TCPServerEvent& event);
    void processUserStreamMsg(const clientService::TCPServerEvent& event);
    void processChatMessage(const clientService::TCPServerEvent& event);
    void emitChatMsgs();
    // Counts a frame skipped because it does not parse, in a throttled record.
    void skippedUnparsedFrame(const std::exception& e);
    // Makes room in the receive buffer for the whole frame at its front.
    void reserveForFrontFrame();
    void emitServiceError(ServiceError::Code code);
    // Ends the current connection; nothing read after this is processed.
    void dropConnection();
    void setPhase(Phase next);
    // Whether what the socket delivers is parsed in this phase.
    bool reading() const;

    Phase phase_ = Phase::Waiting;
    QSslSocket* socket_;
    QByteArray receiveBuffer_;
    // Chat messages of the read being processed.
    QList<ChatMsgInfo> chatMsgs_;
    QString peerName_;
    QByteArray accessToken_; // never logged
    QString roomId_;
    QTimer* pingTimer_;
    QTimer* reconnectTimer_;
    QTimer* watchdogTimer_;
    QTimer* closeDeadline_;
    std::shared_ptr<grpc::Channel> channel_;
    ServiceTimings timings_;
    std::shared_ptr<CallCanceller> calls_;
    // Frames skipped because they do not parse, for the life of the object,
    // and the throttle of their records: a service may send them at will.
    qint64 unparsedFrames_ = 0;
    flog::source_throttle unparsedLog_;
};

// UserStreamService[0x...]
std::ostream& operator<<(std::ostream& os, const UserStreamService& service);
std::ostream& operator<<(std::ostream& os, UserStreamService::Phase phase);
