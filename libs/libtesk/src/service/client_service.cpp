#include "service/client_service.h"

#include "flog/flog.h"
#include "models/media_stream.h"
#include "models/meeting_room_model.h"
#include "models/user.h"
#include "models/user_model.h"
#include "service/call_canceller.h"
#include "service/grpc_service.h"
#include "service/launch_link.h"
#include "service/user_stream_service.h"
#include "stream/stream_manager.h"
#include "types/certificates.h"
#include "types/meta_types.h"
#include "types/qml_module.h"
#include "utils/constants.h"
#include "utils/masking.h"

#include <QHostAddress>
#include <QQmlEngine>
#include <QTimer>

#include <grpc/grpc.h>
#include <grpc/impl/codegen/grpc_types.h>
#include <grpc/support/log.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kReconnectBackoffMs = 1000;
// The time between two hand-ons of chat messages, per message of the
// earlier one, and its bounds. A hand-on costs the open chat about as much
// for one message as for many: it makes the rows that come into view (a few
// milliseconds each) and draws a frame. A chat that gets busy is handed on
// less often, a flood once a second (a fifth of a core where every hand-on
// was a fifth of a second apart: two thirds), while a message after a quiet
// spell goes on at once and a lively conversation waits a few tenths at most.
constexpr qint64 kChatHandOnGapPerMsgMs = 50;
constexpr qint64 kChatHandOnGapMinMs = 50;
constexpr qint64 kChatHandOnGapMaxMs = 1000;

// gRPC logs from its own threads; records are thread-safe, nothing else is
// touched here. Its debug chatter is not worth a record.
void grpc_log(gpr_log_func_args* args)
{
    if (!args || args->severity == GPR_LOG_SEVERITY_DEBUG)
        return;
    const int level = args->severity == GPR_LOG_SEVERITY_ERROR ? flog::level::warning : flog::level::info;
    FLOG_AT(level) << "grpc library" << flog::make_field("grpc_msg", std::string(args->message ? args->message : ""))
                   << flog::make_field("grpc_file", std::string(args->file ? args->file : ""))
                   << flog::make_field("grpc_line", args->line);
}

} // namespace

ClientService::ClientService(MeetingRoomModel* roomModel, UserModel* userModel, QObject* parent)
    : QObject(parent)
    , calls_(std::make_shared<CallCanceller>())
    , rootCertificates_(readCertificateFiles(caCertificateFiles(true)))
    , userService_(
          QStringLiteral("userService"), [this] { return createUserServiceObject(); },
          [this](QObject* object) { destroyUserServiceObject(object); })
    , grpcService_(
          QStringLiteral("grpcService"), [this] { return createGrpcServiceObject(); },
          [](QObject* object) { object->deleteLater(); })
    , chatHandOn_(new QTimer(this))
{
    gpr_set_log_function(grpc_log);
    chatHandOn_->setSingleShot(true);
    connect(chatHandOn_, &QTimer::timeout, this, &ClientService::flushChatMsgs);

    if (userModel) {
        connect(userModel, &UserModel::userAdded, this, &ClientService::userAdded);
        connect(userModel, &UserModel::modifyUserPermissionFlag, this, &ClientService::modifyUserPermissionFlag);
    }
    if (roomModel)
        connect(this, &ClientService::roomList, roomModel, &MeetingRoomModel::roomList);
    if (userModel) {
        connect(this, &ClientService::userUpdate, userModel, &UserModel::userUpdate);
        connect(this, &ClientService::userLeft, userModel, &UserModel::userLeft);
        connect(this, &ClientService::disconnectedFromService, userModel, &UserModel::clearUsers);
        connect(this, &ClientService::connectedChanged, userModel, &UserModel::clearUsers);
    }
    if (roomModel)
        connect(this, &ClientService::roomIdChanged, roomModel, &MeetingRoomModel::setCurrentRoomId);
    if (userModel)
        connect(this, &ClientService::roomIdChanged, userModel, &UserModel::clearUsers);
    connect(this, &ClientService::selfChanged, this, &ClientService::checkVideoUpstreamId);
    connect(this, &ClientService::enabledChanged, this, &ClientService::updateServiceValidity);
    connect(this, &ClientService::serviceUrlChanged, this, &ClientService::updateServiceValidity);
    connect(this, &ClientService::shutdownChanged, this, &ClientService::updateServiceValidity);
    connect(&userService_, &ServiceHandler::serviceFinished, this, &ClientService::checkShutdownProcess);
    connect(&grpcService_, &ServiceHandler::serviceFinished, this, &ClientService::checkShutdownProcess);
}

ClientService::~ClientService()
{
    // A client that never started a service (a second start that only hands
    // its link over) has nothing to shut down.
    const bool running = userService_.isRunning() || grpcService_.isRunning();
    if (running || (!shuttingDown_ && servicesStarted_)) {
        FLOG_ERROR << "ClientService was destroyed before correctly shutting down" << flog::make_field("obj", *this)
                   << flog::make_field("userServiceRunning", userService_.isRunning())
                   << flog::make_field("grpcServiceRunning", grpcService_.isRunning());
    }
    // The handlers' own destructors wait for threads that still run: a call
    // in flight must not hold them up.
    calls_->cancelAll();
    // The old self participant must not call back into a half-destroyed client.
    if (self_)
        disconnect(self_, nullptr, this, nullptr);
}

void ClientService::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit enabledChanged();
}

QString ClientService::grpcTarget() const
{
    // "::1:1100" would not parse: an IPv6 literal needs brackets. Names go out
    // in their ASCII form, as the resolver expects them.
    QString name = host_;
    QHostAddress address;
    if (address.setAddress(host_)) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            name = QStringLiteral("[%1]").arg(host_);
    } else {
        const QByteArray ace = QUrl::toAce(host_);
        if (!ace.isEmpty())
            name = QString::fromLatin1(ace);
    }
    return QStringLiteral("%1:%2").arg(name).arg(port_);
}

void ClientService::setServiceUrl(QUrl newServiceUrl)
{
    if (newServiceUrl == serviceUrl_)
        return;

    FLOG_DEBUG << "parsing url" << flog::make_field("obj", *this)
               << flog::make_field("serviceUrl", utils::maskTokens(newServiceUrl));
    const LaunchLink link = LaunchLink::parse(newServiceUrl);
    if (link.tokenBase64Size >= 0) {
        FLOG_DEBUG << "extracted token from url" << flog::make_field("obj", *this)
                   << flog::make_field("tokenBase64Size", link.tokenBase64Size);
    }
    if (link.refusal == LaunchLink::Unusable) {
        // Nothing failed here: the link itself asks for nothing we can do.
        FLOG_WARNING << link.refusalMessage() << flog::make_field("obj", *this)
                     << flog::make_field("problem", link.problem)
                     << flog::make_field("url", utils::maskTokens(newServiceUrl));
        return;
    }
    if (!link.accepted()) {
        // Logged as a caught failure of this slot, none with the token in any form.
        auto refusal = FLOG_EXCEPTION(link.refusalMessage()) << flog::make_field("obj", *this);
        // An invalid URL may not even split into query items, so its text is
        // cut at the first token key rather than masked item by item.
        if (link.refusal == LaunchLink::InvalidUrl)
            refusal << flog::make_field("url", utils::maskTokens(newServiceUrl.toString()));
        flog::global_logger << refusal;
        return;
    }

    // A link without a token item keeps the token we know; the empty link clears it.
    const QByteArray token = link.token.isEmpty() && !newServiceUrl.isEmpty() ? accessToken_ : link.token;
    const bool hostChanged = link.port != port_ || link.host != host_;
    const bool tokenChanged = token != accessToken_;
    const bool roomChanged = link.room != roomId_;
    const bool restartGrpc = hostChanged || tokenChanged;
    const bool restartUser = restartGrpc || roomChanged;

    if (!accessToken_.isEmpty() && !hostChanged && !roomChanged) {
        // A running session keeps its token: a link that only swaps it
        // would silently re-authenticate someone else in the same room. The
        // user clicked that link and sees nothing happen, so the refusal is a
        // warning, with the link masked.
        FLOG_WARNING << "aborting change of service url due to no change other than token"
                     << flog::make_field("obj", *this) << flog::make_field("url", utils::maskTokens(newServiceUrl));
        return;
    }

    port_ = link.port;
    host_ = link.host;
    accessToken_ = token;
    roomId_ = link.room;
    serviceUrl_ = newServiceUrl;

    if (userService_.service())
        setShutdownReason(ShutdownReason::ChangingRoom);
    if (hostChanged)
        enableGRPCChannel(false);
    if (restartGrpc)
        grpcService_.setValid(false);
    if (restartUser)
        userService_.setValid(false);
    if (roomChanged)
        emit roomIdChanged(roomId_);
    emit serviceUrlChanged();
}

void ClientService::updateServiceValidity()
{
    const bool valid = !accessToken_.isEmpty() && !host_.isEmpty() && port_ != 0;
    const bool grpcWanted = enabled_ && valid && !shuttingDown_;
    const bool userWanted = grpcWanted && !roomId_.isEmpty();
    if (valid != validService_) {
        validService_ = valid;
        emit validServiceChanged();
    }
    grpcService_.setValid(grpcWanted);
    userService_.setValid(userWanted);
}

void ClientService::enableGRPCChannel(bool on)
{
    if (on) {
        if (channel_)
            return;
        FLOG_DEBUG << "creating grpc channel" << flog::make_field("obj", *this) << flog::make_field("hostname", host_)
                   << flog::make_field("port", port_);
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = rootCertificates_;
        // gRPC's own reconnect backoff grows to 120 s: after a long outage the
        // channel would stay down long after the service is back, however
        // often the event stream asks. Initial and maximum backoff keep its
        // attempts a second apart. The minimum backoff is left alone: gRPC
        // also takes it as the least time a connection attempt may run, and
        // a second is less than a TLS handshake over a slow path needs.
        grpc::ChannelArguments arguments;
        arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
        arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kReconnectBackoffMs);
        channel_ = grpc::CreateCustomChannel(grpcTarget().toStdString(), grpc::SslCredentials(tls), arguments);
        return;
    }
    if (!channel_)
        return;
    FLOG_DEBUG << "unreferencing grpc channel" << flog::make_field("obj", *this) << flog::make_field("hostname", host_)
               << flog::make_field("port", port_);
    channel_.reset();
}

QObject* ClientService::createGrpcServiceObject()
{
    servicesStarted_ = true;
    enableGRPCChannel(true);
    auto* service = new GrpcService(channel_, accessToken_, ServiceTimings(), calls_);
    FLOG_DEBUG << "creating new grpc service" << flog::make_field("obj", *this)
               << flog::make_field("grpcService", *service);
    // Through our own slots, so that a room list or chat status of a service
    // replaced after a host change never reaches the models.
    connect(service, &GrpcService::roomList, this, &ClientService::handleRoomList);
    connect(service, &GrpcService::sendChatStatus, this, &ClientService::handleSendChatStatus);
    connect(this, &ClientService::addFakeUser, service, &GrpcService::addFakeUser);
    connect(this, &ClientService::sendChatMessage, service, &GrpcService::sendChat);
    connect(this, &ClientService::setUserPermissionFlag, service, &GrpcService::setUserPermissionFlag);
    return service;
}

QObject* ClientService::createUserServiceObject()
{
    servicesStarted_ = true;
    shutdownReason_ = ShutdownReason::None;
    enableGRPCChannel(true);
    auto* service
        = new UserStreamService(channel_, constants::serviceWildcard, accessToken_, roomId_, ServiceTimings(), calls_);
    FLOG_DEBUG << "creating new user stream service" << flog::make_field("obj", *this)
               << flog::make_field("userService", *service);
    connect(service, &UserStreamService::statusChanged, this, &ClientService::userServiceStatusChanged);
    connect(service, &UserStreamService::serviceError, this, &ClientService::userServiceError);
    connect(service, &UserStreamService::userUpdate, this, &ClientService::handleUserUpdate);
    connect(service, &UserStreamService::userLeft, this, &ClientService::handleUserLeft);
    connect(service, &UserStreamService::newChatMsgs, this, &ClientService::handleNewChatMsgs);
    setState(Connecting);
    return service;
}

void ClientService::destroyUserServiceObject(QObject* object)
{
    ShutdownReason reason = shutdownReason_;
    shutdownReason_ = ShutdownReason::None;
    if (reason == ShutdownReason::None)
        reason = ShutdownReason::Quitting;
    if (auto* service = qobject_cast<UserStreamService*>(object))
        emit service->shutdownSignal(reason);
    setState(Disconnected);
}

void ClientService::handleUserUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams)
{
    if (userService_.isService(sender()))
        emit userUpdate(id, userInfo, streams);
}

void ClientService::handleUserLeft(QString id)
{
    if (userService_.isService(sender()))
        emit userLeft(id);
}

// A chat flood arrives faster than the chat and its sorted view take single
// messages in, and every queued message would hold up whatever the event loop
// has to do after it (a SIGTERM, the end of a service thread). So messages
// only gather here, and one hand-on takes all that gathered as one insertion,
// spaced after the last by the gap its size gives; and the more the main
// thread falls behind, the larger the lists.
void ClientService::handleNewChatMsgs(QList<ChatMsgInfo> chatMsgs)
{
    if (!userService_.isService(sender()) || shuttingDown_)
        return;
    for (const ChatMsgInfo& msg : chatMsgs)
        pendingChatWeight_ += msg.weight();
    pendingChatMsgs_ += chatMsgs;
    // Only the newest could stay in the chat (which also weighs their HTML).
    const int beyond = chatMsgsBeyondBound(
        pendingChatMsgs_.size(), pendingChatWeight_, [this](int i) { return pendingChatMsgs_.at(i).weight(); });
    for (int i = 0; i < beyond; ++i)
        pendingChatWeight_ -= pendingChatMsgs_.at(i).weight();
    pendingChatMsgs_.erase(pendingChatMsgs_.begin(), pendingChatMsgs_.begin() + beyond);
    if (chatHandOn_->isActive())
        return;
    const qint64 gap
        = std::clamp(lastChatHandOnSize_ * kChatHandOnGapPerMsgMs, kChatHandOnGapMinMs, kChatHandOnGapMaxMs);
    const qint64 since = lastChatHandOn_.isValid() ? lastChatHandOn_.elapsed() : gap;
    chatHandOn_->start(static_cast<int>(qMax<qint64>(0, gap - since)));
}

void ClientService::flushChatMsgs()
{
    lastChatHandOn_.start();
    lastChatHandOnSize_ = pendingChatMsgs_.size();
    pendingChatWeight_ = 0;
    if (pendingChatMsgs_.isEmpty() || shuttingDown_) {
        pendingChatMsgs_.clear();
        return;
    }
    emit newChatMsgs(std::exchange(pendingChatMsgs_, {}));
}

void ClientService::handleRoomList(QList<MeetingRoomInfo> roomList)
{
    if (grpcService_.isService(sender()))
        emit this->roomList(roomList);
}

void ClientService::handleSendChatStatus(bool success)
{
    if (grpcService_.isService(sender()))
        emit sendChatStatus(success);
}

void ClientService::userServiceStatusChanged(bool connected)
{
    if (!userService_.isService(sender())) {
        FLOG_INFO << "received signal from invalid user service" << flog::make_field("obj", *this)
                  << flog::make_field("slot", "userServiceStatusChanged") << flog::make_field("sender", sender())
                  << flog::make_field("userService", userService_);
        return;
    }
    setState(connected ? Connected : Connecting);
}

void ClientService::userServiceError(ServiceError::Code errorCode)
{
    if (!userService_.isService(sender()))
        return;
    setErrorCode(errorCode);
    if (ServiceError::isFatal(errorCode))
        setServiceUrl(QUrl());
}

void ClientService::setState(State newState)
{
    if (newState == state_)
        return;
    const State prevState = state_;
    FLOG_INFO << "ClientService state changed" << flog::make_field("obj", *this)
              << flog::make_field("newState", newState) << flog::make_field("prevState", prevState);
    state_ = newState;
    // The chat is emptied now; the messages still gathered came before.
    if (prevState == Connected || newState == Connected) {
        pendingChatMsgs_.clear();
        pendingChatWeight_ = 0;
    }
    emit stateChanged();
    if (prevState == Connected) {
        emit disconnectedFromService();
        setSelfUser(nullptr);
        emit connectedChanged();
    } else if (newState == Connected) {
        setErrorCode(ServiceError::NoError);
        emit connectedChanged();
    }
}

void ClientService::setErrorCode(ServiceError::Code code)
{
    if (code == errorCode_)
        return;
    errorCode_ = code;
    emit errorCodeChanged(code);
    FLOG_INFO << "ClientService setting error code" << flog::make_field("obj", *this)
              << flog::make_field("errorCode", code);
}

void ClientService::userAdded(User* user)
{
    if (user && user->self())
        setSelfUser(user);
}

void ClientService::setSelfUser(User* user)
{
    if (user == self_)
        return;
    if (self_) {
        disconnect(self_, nullptr, this, nullptr);
        if (user) {
            FLOG_ERROR << "already had a participant as self" << flog::make_field("obj", *this)
                       << flog::make_field("prevSelf", *self_) << flog::make_field("newSelf", *user);
        }
    }
    self_ = user;
    if (self_) {
        connect(self_, &QObject::destroyed, this, &ClientService::selfUserDestroyed);
        connect(self_, &User::videoMediaUpstreamChanged, this, &ClientService::checkVideoUpstreamId);
        FLOG_INFO << "received self user" << flog::make_field("obj", *this) << flog::make_field("self", *self_);
    }
    emit selfChanged();
}

void ClientService::selfUserDestroyed(QObject* destroyed)
{
    if (destroyed != self_)
        return;
    self_ = nullptr;
    emit selfChanged();
}

void ClientService::checkVideoUpstreamId()
{
    StreamManager* streams = StreamManager::instance();
    if (!streams)
        return;
    MediaStream* upstream = self_ ? self_->videoMediaUpstream() : nullptr;
    streams->setUpstreamId(upstream ? upstream->url() : QUrl());
}

bool ClientService::sendChat(QString text)
{
    if (!grpcService_.service()) {
        FLOG_WARNING << "sendChat call cannot be issued due to lack of grpc service" << flog::make_field("obj", *this);
        return false;
    }
    if (roomId_.isEmpty()) {
        FLOG_WARNING << "cannot sent chat msg because client is not in a room" << flog::make_field("obj", *this)
                     << flog::make_field("roomId", roomId_);
        return false;
    }
    if (!self_) {
        FLOG_WARNING << "cannot sent chat msg because self user is not identified yet" << flog::make_field("obj", *this)
                     << flog::make_field("roomId", roomId_);
        return false;
    }
    emit sendChatMessage(roomId_, self_->id(), text);
    return true;
}

void ClientService::modifyUserPermissionFlag(QString userId, UserPermissionType permType, bool permValue)
{
    const char* refusal = nullptr;
    if (roomId_.isEmpty())
        refusal = "cannot modify permissions because room is invalid";
    else if (!grpcService_.service())
        refusal = "cannot modify permissions because no grpc service is available";
    if (refusal) {
        FLOG_WARNING << refusal << flog::make_field("obj", *this) << flog::make_field("userId", userId)
                     << flog::make_field("roomId", roomId_) << flog::make_field("permType", permType)
                     << flog::make_field("permValue", permValue);
        return;
    }
    emit setUserPermissionFlag(roomId_, userId, permType, permValue);
}

void ClientService::setShutdownReason(ShutdownReason reason)
{
    // The first reason wins: an update that quits the client stays an update.
    if (shutdownReason_ != ShutdownReason::None) {
        FLOG_DEBUG << "already has a shutdown reason, ignoring new reason" << flog::make_field("obj", *this)
                   << flog::make_field("oldReason", shutdownReason_) << flog::make_field("newReason", reason);
        return;
    }
    shutdownReason_ = reason;
    FLOG_DEBUG << "setting shutdown reason" << flog::make_field("obj", *this) << flog::make_field("reason", reason);
}

void ClientService::prepareForUpdate()
{
    setShutdownReason(ShutdownReason::Updating);
}

void ClientService::shutdown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    // While the service is unreachable each call waits for the channel until
    // its deadline; a quitting client has no use for the answers. The
    // teardown of both service objects follows the calls they are in.
    FLOG_DEBUG << "cancelling the remote calls in flight" << flog::make_field("obj", *this)
               << flog::make_field("calls", calls_->calls());
    calls_->cancelAll();
    emit shutdownChanged();
    checkShutdownProcess();
}

void ClientService::checkShutdownProcess()
{
    if (!shuttingDown_)
        return;
    const bool grpcRunning = grpcService_.isRunning();
    const bool userRunning = userService_.isRunning();
    if (grpcRunning || userRunning) {
        FLOG_DEBUG << "waiting for internal service shutdown" << flog::make_field("obj", *this)
                   << flog::make_field("grpcServiceRunning", grpcRunning)
                   << flog::make_field("userServiceRunning", userRunning);
        return;
    }
    // Both threads' finished notices may arrive after both have stopped:
    // the completion is announced once.
    if (shutdownAnnounced_)
        return;
    shutdownAnnounced_ = true;
    FLOG_DEBUG << "ClientService shutdown complete" << flog::make_field("obj", *this);
    emit shutdownCompleted();
}

bool ClientService::isShutdownComplete() const
{
    return shuttingDown_ && !grpcService_.isRunning() && !userService_.isRunning();
}

void ClientService::registerType()
{
    qmlRegisterUncreatableType<ClientService>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "ClientService", QString::fromLatin1(qml_reason::cppOnly));
    registerMetaTypeOnce<MediaStreamInfo>("MediaStreamInfo");
    registerMetaTypeOnce<QList<MediaStreamInfo>>("QList<MediaStreamInfo>");
    registerMetaTypeOnce<MeetingRoomInfo>("MeetingRoomInfo");
    registerMetaTypeOnce<QList<MeetingRoomInfo>>("QList<MeetingRoomInfo>");
    registerMetaTypeOnce<ChatMsgInfo>("ChatMsgInfo");
    registerMetaTypeOnce<QList<ChatMsgInfo>>("QList<ChatMsgInfo>");
}

void ClientService::initGrpc()
{
    grpc_init();
}

void initializeGrpcLibrary()
{
    ClientService::initGrpc();
}

std::ostream& operator<<(std::ostream& os, ClientService::State state)
{
    switch (state) {
    case ClientService::Disconnected:
        return os << "Disconnected";
    case ClientService::Connecting:
        return os << "Connecting";
    case ClientService::Connected:
        return os << "Connected";
    }
    return os << "Invalid";
}

std::ostream& operator<<(std::ostream& os, const ClientService&)
{
    return os << "ClientService";
}

std::ostream& operator<<(std::ostream& os, const ClientService* service)
{
    if (!service)
        return os << "ClientService[nullptr]";
    return os << *service;
}
