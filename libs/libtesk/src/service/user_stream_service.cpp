#include "service/user_stream_service.h"

#include "flog/flog.h"
#include "service/call_canceller.h"
#include "service/event_frame.h"
#include "service/event_mapping.h"
#include "service/grpc_helpers.h"
#include "types/certificates.h"
#include "utils/build_info.h"
#include "utils/identifiers.h"
#include "wire/frame_cursor.h"
#include "wire/utils_protobuf.h"

#include "clientService/clientService.pb.h"

#include <google/protobuf/stubs/logging.h>
#include <grpcpp/channel.h>

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

#include <malloc.h>

namespace {

const char* const kCiphers[] = { "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256" };

// A frame from which on the memory its parse took is handed back at once.
constexpr int kLargeFrameBytes = 1024 * 1024;

// The most the socket takes from the network ahead of our reading. Without a
// bound, a frame of 16 MiB is held four times over on its way in (the TCP
// socket's buffer, the copy handed to OpenSSL, OpenSSL's buffer, the
// decrypted buffer) before it is ours; in steps of this size only ours holds
// it whole. Participant and chat events are far smaller.
constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;

int ms(std::chrono::milliseconds d)
{
    return static_cast<int>(d.count());
}

// FrameCursor::extractMsg, with the body read by eventframe::parseServerEvent,
// which builds no more of a chat message's receivers than the chat keeps.
// The cursor's rules hold: an incomplete frame is left, an oversized one
// throws, and a body that does not parse throws and stays at the front.
bool takeEvent(const QByteArray& buffer, utils::FrameCursor& cursor, clientService::TCPServerEvent& event)
{
    const char* front = buffer.constData() + cursor.consumed();
    const std::uint64_t frame = utils::detail::completeFrameSize(front, buffer.size() - cursor.consumed());
    if (frame <= 4)
        return cursor.extractMsg(event);
    const std::uint64_t length = frame - 4;
    if (!eventframe::parseServerEvent(front + 4, static_cast<int>(length), event)) {
        throw FLOG_EXCEPTION("failed to parse protobuf message (protobuf failure)")
            << flog::make_field("msgLen", length);
    }
    cursor.skipMsg();
    return true;
}

} // namespace

UserStreamService::UserStreamService(std::shared_ptr<grpc::Channel> channel, QString sslPeerName,
    QByteArray accessToken, QString roomId, ServiceTimings timings, std::shared_ptr<CallCanceller> calls)
    : socket_(new QSslSocket(this))
    , peerName_(concretePeerName(sslPeerName))
    , accessToken_(std::move(accessToken))
    , roomId_(std::move(roomId))
    , pingTimer_(new QTimer(this))
    , reconnectTimer_(new QTimer(this))
    , watchdogTimer_(new QTimer(this))
    , closeDeadline_(new QTimer(this))
    , channel_(std::move(channel))
    , timings_(timings)
    , calls_(std::move(calls))
{
    const QList<QSslCertificate> trusted = loadCertificates(caCertificateFiles(true));

    connect(this, &UserStreamService::shutdownSignal, this, &UserStreamService::doShutdown);
    connect(socket_, &QSslSocket::connected, this, &UserStreamService::socketConnected);
    connect(socket_, &QSslSocket::encrypted, this, &UserStreamService::socketConnected);
    connect(socket_, &QAbstractSocket::stateChanged, this, &UserStreamService::socketStateChanged);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &UserStreamService::socketError);
    connect(socket_, &QIODevice::readyRead, this, &UserStreamService::socketHasData);
    connect(socket_, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
        &UserStreamService::socketSslErrors);

    QSslConfiguration tls = socket_->sslConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Replacing (not adding to) the CA list also switches off Qt's on-demand
    // loading of the system roots: we trust our own list and nothing else.
    tls.setCaCertificates(trusted);
    QList<QSslCipher> ciphers;
    for (const char* name : kCiphers) {
        const QSslCipher cipher(QString::fromLatin1(name));
        if (!cipher.isNull())
            ciphers.append(cipher);
    }
    // Applies to TLS 1.2; TLS 1.3 suites are fixed by the library (all AEAD
    // with forward secrecy).
    tls.setCiphers(ciphers);
    socket_->setSslConfiguration(tls);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setReadBufferSize(kSocketReadBufferBytes);

    connect(reconnectTimer_, &QTimer::timeout, this, &UserStreamService::reconnect);
    connect(pingTimer_, &QTimer::timeout, this, &UserStreamService::ping);
    connect(watchdogTimer_, &QTimer::timeout, this, &UserStreamService::connectionWatchdogFired);
    connect(closeDeadline_, &QTimer::timeout, this, &UserStreamService::closeDeadlinePassed);
    closeDeadline_->setSingleShot(true);
    reconnectTimer_->setSingleShot(true);
    // Started here, fires once the service thread has taken the object over.
    reconnectTimer_->start(ms(timings_.streamFirstConnect));
}

UserStreamService::~UserStreamService()
{
    FLOG_DEBUG << "destroying user stream service" << flog::make_field("obj", *this);
}

QString UserStreamService::concretePeerName(const QString& peerName)
{
    if (peerName.startsWith(QLatin1String("*.")))
        return QStringLiteral("events") + peerName.mid(1);
    return peerName;
}

int UserStreamService::clientVersion()
{
    const int build = utils::buildNumber();
    return build < 1 ? 999999 : build;
}

void UserStreamService::reconnect()
{
    if (phase_ == Phase::ShuttingDown) {
        FLOG_INFO << "reconnect ignored as UserStreamService is shutting down" << flog::make_field("obj", *this);
        return;
    }
    const int version = clientVersion();
    // Every attempt shows in a verbose log: during an outage one follows each failure, and each
    // waits up to a call's deadline.
    FLOG_DEBUG << "requesting RoomInfo for the event stream" << flog::make_field("obj", *this);
    try {
        const auto result = callRoomInfo(
            channel_, accessToken_.toStdString(), roomId_.toStdString(), version, timings_.callTimeout, calls_.get());
        const QString fullhost = QString::fromStdString(result.second.tcphost());
        const QUrl url = QUrl::fromUserInput(fullhost);
        if (!url.isValid()) {
            FLOG_ERROR << "RoomInfo returned an invalid host url" << flog::make_field("obj", *this)
                       << flog::make_field("requestId", result.first) << flog::make_field("fullhost", fullhost);
            emitServiceError(ServiceError::InternalError);
            return;
        }
        const int port = url.port(-1);
        if (port < 1) {
            FLOG_ERROR << "RoomInfo returned a url with no port" << flog::make_field("obj", *this)
                       << flog::make_field("requestId", result.first) << flog::make_field("url", url);
            emitServiceError(ServiceError::InternalError);
            return;
        }
        const QString host = url.host(QUrl::FullyDecoded);
        FLOG_DEBUG << "connecting to user stream service" << flog::make_field("obj", *this)
                   << flog::make_field("fullhost", fullhost)
                   << flog::make_field("url", QUrl(fullhost, QUrl::TolerantMode)) << flog::make_field("host", host)
                   << flog::make_field("port", port);
        setPhase(Phase::Connecting);
        socket_->connectToHostEncrypted(
            host, static_cast<quint16>(port), peerName_, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    } catch (const ReplyInfoException& e) {
        if (e.statusCode() == common::VERSION_OUTDATED) {
            FLOG_ERROR << "client version is outdated" << flog::make_field("obj", *this)
                       << flog::make_field("clientBuildNumber", version);
        }
        FLOG_WARNING << "user stream service ReplyInfoException" << flog::make_field("obj", *this) << e;
        emitServiceError(eventmap::toServiceError(e.statusCode()));
    } catch (const GRPCException& e) {
        if (calls_ && calls_->cancelled()) {
            // The client is shutting down, and the shutdown itself follows: no error, no reconnect.
            FLOG_INFO << "RoomInfo cancelled" << flog::make_field("obj", *this)
                      << flog::make_field("reqId", e.requestId());
            return;
        }
        FLOG_WARNING << "user stream service GRPCException" << flog::make_field("obj", *this)
                     << flog::make_field("callName", e.callName())
                     << flog::make_field("code", grpcStatusCodeName(e.code()))
                     << flog::make_field("grpcError", e.errorMessage());
        emitServiceError(ServiceError::InternalError);
    } catch (const std::exception& e) {
        FLOG_ERROR << "user stream service uncaught exception" << flog::make_field("obj", *this)
                   << flog::make_field("exception", e);
        emitServiceError(ServiceError::InternalClientError);
    }
}

void UserStreamService::emitServiceError(ServiceError::Code code)
{
    emit serviceError(code);
    if (!ServiceError::isFatal(code) && !reconnectTimer_->isActive())
        reconnectTimer_->start(ms(timings_.streamReconnect));
}

void UserStreamService::socketConnected()
{
    // Runs on `connected` too, where the handshake has not even begun.
    if (socket_->isEncrypted() && phase_ == Phase::Handshake)
        sendAuthMessage();
}

void UserStreamService::sendAuthMessage()
{
    const std::string reqId = utils::requestId();
    FLOG_DEBUG << "sending auth message" << flog::make_field("obj", *this) << flog::make_field("reqId", reqId);
    clientService::TCPClientEvent event;
    event.mutable_accessinfo()->set_requestid(reqId);
    event.mutable_accessinfo()->set_accesstoken(accessToken_.toStdString());
    event.mutable_userstreamrequest()->set_roomid(roomId_.toStdString());
    if (sendMsg(event))
        setPhase(Phase::LoggedIn);
}

bool UserStreamService::sendMsg(const clientService::TCPClientEvent& event)
{
    QByteArray frame;
    if (!utils::serializeMsg(frame, event)) {
        FLOG_ERROR << "failed to serialize message" << flog::make_field("obj", *this)
                   << flog::make_field("msg", "TCPClientEvent[reqId=" + event.accessinfo().requestid() + "]");
        dropConnection();
        return false;
    }
    socket_->write(frame);
    return true;
}

void UserStreamService::socketHasData()
{
    QByteArray bytes = socket_->readAll();
    if (!reading())
        return;
    // A frame of 16 MiB is here three times at once (the socket's buffer,
    // what it hands out and ours) unless ours takes what it hands out.
    if (receiveBuffer_.isEmpty())
        receiveBuffer_ = std::move(bytes);
    else
        receiveBuffer_.append(bytes);
    // Protobuf reports each string that is not UTF-8 on stderr, unthrottled:
    // a service that sends such frames by the thousand would have them
    // written by the thousand. skippedUnparsedFrame keeps the count instead.
    const google::protobuf::LogSilencer quiet;
    bool largeFrame = false;
    try {
        utils::FrameCursor cursor(receiveBuffer_);
        while (reading()) {
            clientService::TCPServerEvent event;
            const int start = cursor.consumed();
            bool taken = false;
            try {
                taken = takeEvent(receiveBuffer_, cursor, event);
            } catch (const std::exception& e) {
                // A frame whose length is known but whose body does not parse
                // (a text that is not UTF-8) costs that frame only: the next
                // one starts right after it.
                if (!cursor.skipMsg())
                    throw;
                largeFrame = largeFrame || cursor.consumed() - start >= kLargeFrameBytes;
                skippedUnparsedFrame(e);
                continue;
            }
            if (!taken)
                break;
            largeFrame = largeFrame || cursor.consumed() - start >= kLargeFrameBytes;
            processIncomingMsg(event);
        }
    } catch (const std::exception& e) {
        emitChatMsgs();
        FLOG_ERROR << "exception from extractMsg" << flog::make_field("obj", *this) << flog::make_field("error", e);
        dropConnection();
    }
    emitChatMsgs();
    reserveForFrontFrame();
    // Parsing a large frame of small fields (millions of members of a
    // sub-room) takes many times its size in small blocks, which malloc
    // keeps for this thread once they are freed: hundreds of MiB held for
    // good after one such frame. Handing them back costs a fraction of a
    // millisecond, too much after every read but nothing after a large frame.
    if (largeFrame)
        malloc_trim(0);
}

void UserStreamService::reserveForFrontFrame()
{
    if (receiveBuffer_.size() < 4)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(receiveBuffer_.constData());
    const std::uint64_t frame
        = 4 + ((std::uint64_t(b[0]) << 24) | (std::uint64_t(b[1]) << 16) | (std::uint64_t(b[2]) << 8) | b[3]);
    // Grown by the reads that bring it, the buffer would double past a large
    // frame; its room is known from its header. A length past the cap is
    // refused when the frame is read.
    if (frame <= 4 + utils::kMaxEventFrameBytes && frame > std::uint64_t(receiveBuffer_.capacity()))
        receiveBuffer_.reserve(static_cast<int>(frame));
}

void UserStreamService::skippedUnparsedFrame(const std::exception& e)
{
    ++unparsedFrames_;
    int recordsDropped = 0;
    if (unparsedLog_.admit(recordsDropped)) {
        FLOG_WARNING << "skipped an event frame that does not parse" << flog::make_field("obj", *this)
                     << flog::make_field("error", e) << flog::make_field("skipped", unparsedFrames_)
                     << flog::make_field("recordsDropped", recordsDropped);
    }
}

void UserStreamService::emitChatMsgs()
{
    if (!chatMsgs_.isEmpty())
        emit newChatMsgs(std::exchange(chatMsgs_, {}));
}

bool UserStreamService::reading() const
{
    return phase_ == Phase::Handshake || phase_ == Phase::LoggedIn || phase_ == Phase::Connected;
}

void UserStreamService::processIncomingMsg(const clientService::TCPServerEvent& event)
{
    const int code = event.replyinfo().statuscode();
    // Chat messages wait for the end of the read to go out together, but
    // never behind anything the stream sent after them: a participant who
    // left, or a connection that ended (which empties the chat).
    if (isReplyErrorCode(code) || event.has_userstreamreply() || !event.has_chatmessage())
        emitChatMsgs();
    if (!isReplyErrorCode(code)) {
        watchdogTimer_->start(ms(timings_.streamWatchdog));
        if (event.has_userstreamreply()) {
            processUserStreamMsg(event);
        } else if (event.has_chatmessage()) {
            processChatMessage(event);
        } else if (code == common::WELCOME) {
            FLOG_INFO << "received welcome msg from engine" << flog::make_field("obj", *this)
                      << flog::make_field("engine_version", event.replyinfo().statusmessage())
                      << flog::make_field("request_id", event.replyinfo().requestid());
        }
        return;
    }
    FLOG_WARNING << "user stream error" << flog::make_field("obj", *this)
                 << flog::make_field("code", replyStatusCodeName(code));
    emitServiceError(eventmap::toServiceError(code));
    dropConnection();
}

void UserStreamService::processUserStreamMsg(const clientService::TCPServerEvent& event)
{
    const auto& reply = event.userstreamreply();
    if (phase_ != Phase::Connected) {
        FLOG_INFO << "processing first user stream msg" << flog::make_field("obj", *this)
                  << flog::make_field("request_id", event.replyinfo().requestid());
        setPhase(Phase::Connected);
    }
    const int code = event.replyinfo().statuscode();
    if (code == common::USER_UPDATE) {
        if (!pingTimer_->isActive())
            pingTimer_->start(1);
        emit userUpdate(eventmap::makeId(reply.userid()), eventmap::makeUserInfo(reply), eventmap::makeStreams(reply));
    } else if (code == common::USER_LEAVE) {
        emit userLeft(eventmap::makeId(reply.userid()));
    } else {
        FLOG_ERROR << "unexpected user stream reply code" << flog::make_field("obj", *this)
                   << flog::make_field("code", replyStatusCodeName(code))
                   << flog::make_field("message", event.replyinfo().statusmessage());
        emitServiceError(ServiceError::InternalError);
        dropConnection();
    }
}

void UserStreamService::processChatMessage(const clientService::TCPServerEvent& event)
{
    chatMsgs_.append(eventmap::makeChatMsg(event.chatmessage()));
}

void UserStreamService::ping()
{
    // A ping written before the login frame would reach the server first (the
    // socket sends what was buffered during the handshake before anything
    // written on `encrypted`), so pings wait for the login of this connection.
    if (phase_ != Phase::LoggedIn && phase_ != Phase::Connected)
        return;
    clientService::TCPClientEvent event;
    event.mutable_pingrequest();
    event.mutable_accessinfo()->set_accesstoken(accessToken_.toStdString());
    event.mutable_accessinfo()->set_requestid(utils::requestId());
    sendMsg(event);
    pingTimer_->setInterval(ms(timings_.streamPing));
}

void UserStreamService::connectionWatchdogFired()
{
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    FLOG_ERROR << "disconnecting because no message received in a long time" << flog::make_field("obj", *this)
               << flog::make_field("time_ms", ms(timings_.streamWatchdog));
    dropConnection();
}

void UserStreamService::dropConnection()
{
    setPhase(Phase::Closing);
    // Mid-handshake there is nothing to close gracefully.
    if (socket_->isEncrypted())
        socket_->disconnectFromHost();
    else
        socket_->abort();
}

void UserStreamService::setPhase(Phase next)
{
    // Shutting down is final: the socket's end deletes the object.
    if (next == phase_ || phase_ == Phase::ShuttingDown)
        return;
    const Phase previous = phase_;
    phase_ = next;
    FLOG_DEBUG << "user stream phase" << flog::make_field("obj", *this) << flog::make_field("from", previous)
               << flog::make_field("to", next);
    if (previous == Phase::Connected)
        emit statusChanged(false);

    switch (next) {
    case Phase::Waiting:
    case Phase::Connecting:
        watchdogTimer_->stop();
        pingTimer_->stop();
        // Nothing of an earlier connection may be read as the start of the next.
        receiveBuffer_.clear();
        break;
    case Phase::Handshake:
        // From here the watchdog also covers a TLS handshake that stalls.
        watchdogTimer_->start(ms(timings_.streamWatchdog));
        break;
    case Phase::LoggedIn:
        break;
    case Phase::Connected:
        emit statusChanged(true);
        emit serviceError(ServiceError::NoError);
        break;
    case Phase::Closing:
        watchdogTimer_->stop();
        pingTimer_->stop();
        receiveBuffer_.clear();
        break;
    case Phase::ShuttingDown:
        reconnectTimer_->stop();
        pingTimer_->stop();
        watchdogTimer_->stop();
        receiveBuffer_.clear();
        // A peer that stops reading must not keep us (and the quitting client) alive.
        closeDeadline_->start(ms(timings_.closeDeadline));
        break;
    }
}

void UserStreamService::socketStateChanged(QAbstractSocket::SocketState state)
{
    FLOG_INFO << "user stream socket state" << flog::make_field("obj", *this) << flog::make_field("state", state);
    if (state == QAbstractSocket::UnconnectedState) {
        if (phase_ == Phase::ShuttingDown) {
            closeDeadline_->stop();
            deleteLater();
            return;
        }
        setPhase(Phase::Waiting);
        scheduleReconnect();
    } else if (state == QAbstractSocket::ConnectedState) {
        setPhase(Phase::Handshake);
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
}

void UserStreamService::scheduleReconnect()
{
    if (phase_ != Phase::Waiting)
        return;
    if (!reconnectTimer_->isActive())
        reconnectTimer_->start(ms(timings_.streamReconnect));
    FLOG_DEBUG << "connect timer" << flog::make_field("obj", *this)
               << flog::make_field("timer", reconnectTimer_->isActive() ? "active" : "inactive")
               << flog::make_field("connected", false);
}

void UserStreamService::socketError(QAbstractSocket::SocketError socketError)
{
    FLOG_WARNING << "user stream service socket error" << flog::make_field("obj", *this)
                 << flog::make_field("error", socketError);
}

void UserStreamService::socketSslErrors(const QList<QSslError>& errors)
{
    // None is ignored: the handshake fails and the reconnect timer takes over.
    for (const QSslError& e : errors)
        FLOG_ERROR << "socket ssl error" << flog::make_field("obj", *this)
                   << flog::make_field("error", e.errorString());
}

void UserStreamService::doShutdown(ShutdownReason reason)
{
    if (phase_ == Phase::ShuttingDown)
        return;
    FLOG_INFO << "user service shutdown initiated" << flog::make_field("obj", *this)
              << flog::make_field("state", socket_->state()) << flog::make_field("reason", reason);
    const bool graceful = socket_->state() == QAbstractSocket::ConnectedState && socket_->isEncrypted();
    // First, so that whatever the socket reports from here on (even at once,
    // from inside the calls below) ends in deletion and not in a reconnect.
    setPhase(Phase::ShuttingDown);
    if (graceful) {
        sendGracefulDisconnectMessage(reason);
        socket_->disconnectFromHost();
    } else {
        if (socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->abort();
        deleteLater();
    }
}

void UserStreamService::sendGracefulDisconnectMessage(ShutdownReason reason)
{
    FLOG_DEBUG << "sending graceful d/c message" << flog::make_field("obj", *this)
               << flog::make_field("reqId", utils::requestId());
    clientService::TCPClientEvent event;
    event.mutable_userstreamclose()->set_reason(
        static_cast<clientService::CloseReason>(eventmap::toCloseReason(reason)));
    sendMsg(event);
}

void UserStreamService::closeDeadlinePassed()
{
    FLOG_WARNING << "close frame not delivered in time, aborting the connection" << flog::make_field("obj", *this)
                 << flog::make_field("deadline_ms", ms(timings_.closeDeadline));
    socket_->abort();
    deleteLater();
}

std::ostream& operator<<(std::ostream& os, const UserStreamService& service)
{
    return os << "UserStreamService[" << static_cast<const void*>(&service) << "]";
}

std::ostream& operator<<(std::ostream& os, UserStreamService::Phase phase)
{
    using Phase = UserStreamService::Phase;
    switch (phase) {
    case Phase::Waiting:
        return os << "Waiting";
    case Phase::Connecting:
        return os << "Connecting";
    case Phase::Handshake:
        return os << "Handshake";
    case Phase::LoggedIn:
        return os << "LoggedIn";
    case Phase::Connected:
        return os << "Connected";
    case Phase::Closing:
        return os << "Closing";
    case Phase::ShuttingDown:
        return os << "ShuttingDown";
    }
    return os << "Invalid";
}
