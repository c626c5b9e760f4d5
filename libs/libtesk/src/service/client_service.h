#pragma once

#include "models/user.h"
#include "service/launch_link.h"
#include "service/service_error.h"
#include "service/service_handler.h"
#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/meeting_room_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <ostream>
#include <string>

namespace grpc {
class Channel;
}
class CallCanceller;
class MeetingRoomModel;
class QTimer;
class UserModel;

// The meeting-service client: the one object through which the rest of the
// client reaches the meeting service. It takes the launch link apart (host,
// port, access token, room), holds the one TLS channel, and runs the gRPC
// service object on the thread "grpcService" and the participant event stream
// on the thread "userService". From its own state (enabled by the interface,
// link valid, room known, shutting down) it decides when each of them exists,
// and restarts them when the link changes.
//
// Lives on the main thread, like both handlers and every slot here; the
// service objects talk to it through queued connections only.
class ClientService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(User* self READ self NOTIFY selfChanged)
    Q_PROPERTY(ServiceError::Code errorCode READ errorCode NOTIFY errorCodeChanged)
    Q_PROPERTY(QString roomId READ roomId NOTIFY roomIdChanged)
    Q_PROPERTY(bool validService READ validService NOTIFY validServiceChanged)

public:
    enum State { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(State)

    // The port of a link that names none.
    static constexpr int kDefaultPort = LaunchLink::defaultPort;

    // Throws std::runtime_error when the trusted certificates cannot be read.
    ClientService(MeetingRoomModel* roomModel, UserModel* userModel, QObject* parent = nullptr);
    ~ClientService() override;

    // Once, on the main thread, before the interface loads.
    static void registerType();
    // gRPC's library initialisation, once, before the first channel.
    static void initGrpc();

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool connected() const { return state_ == Connected; }
    State state() const { return state_; }
    User* self() const { return self_; }
    ServiceError::Code errorCode() const { return errorCode_; }
    QString roomId() const { return roomId_; }
    bool validService() const { return validService_; }
    // The last accepted launch link.
    QUrl serviceUrl() const { return serviceUrl_; }
    QString host() const { return host_; }
    int port() const { return port_; }
    // The gRPC target made from host and port ("[::1]:1100" for an IPv6 host).
    QString grpcTarget() const;
    ShutdownReason shutdownReason() const { return shutdownReason_; }

    Q_INVOKABLE bool sendChat(QString text);

    void shutdown();
    bool isShutdownComplete() const;
    // The next teardown of the event stream tells the service that we update.
    void prepareForUpdate();

public slots:
    void setServiceUrl(QUrl newServiceUrl);

signals:
    void addFakeUser(QString roomId, QString userId, bool vip = false, int count = 1);
    void setUserPermissionFlag(QString roomId, QString userId, UserPermissionType permType, bool permValue);
    void serviceUrlChanged();
    void enabledChanged();
    void connectedChanged();
    void selfChanged();
    void errorCodeChanged(ServiceError::Code errorCode);
    void roomIdChanged(QString roomId);
    void stateChanged();
    void validServiceChanged();
    void shutdownChanged();
    void shutdownCompleted();
    void roomList(QList<MeetingRoomInfo> roomList);
    void userUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams);
    void userLeft(QString id);
    void disconnectedFromService();
    void sendChatMessage(QString roomId, QString userId, QString text);
    void sendChatStatus(bool success);
    // Chat messages in order of arrival: all that came while the main
    // thread was busy, as one list.
    void newChatMsgs(QList<ChatMsgInfo> chatMsgs);

private slots:
    void userServiceStatusChanged(bool connected);
    void userServiceError(ServiceError::Code errorCode);
    void userAdded(User* user);
    void modifyUserPermissionFlag(QString userId, UserPermissionType permType, bool permValue);
    void checkVideoUpstreamId();
    void selfUserDestroyed(QObject* destroyed);
    void handleUserUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams);
    void handleNewChatMsgs(QList<ChatMsgInfo> chatMsgs);
    void flushChatMsgs();
    void handleUserLeft(QString id);
    void handleRoomList(QList<MeetingRoomInfo> roomList);
    void handleSendChatStatus(bool success);
    void updateServiceValidity();
    void checkShutdownProcess();

private:
    QObject* createGrpcServiceObject();
    QObject* createUserServiceObject();
    void destroyUserServiceObject(QObject* object);
    void enableGRPCChannel(bool on);
    void setState(State newState);
    void setErrorCode(ServiceError::Code code);
    void setSelfUser(User* user);
    void setShutdownReason(ShutdownReason reason);

    bool shuttingDown_ = false;
    bool enabled_ = false;
    bool validService_ = false;
    QByteArray accessToken_; // never logged, in no form
    QString roomId_;
    State state_ = Disconnected;
    int port_ = 0;
    QString host_;
    std::shared_ptr<grpc::Channel> channel_;
    // The remote calls of both service objects; shared with them, since a
    // thread left behind may outlive us.
    std::shared_ptr<CallCanceller> calls_;
    User* self_ = nullptr;
    ServiceError::Code errorCode_ = ServiceError::NoError;
    QUrl serviceUrl_;
    std::string rootCertificates_;
    ServiceHandler userService_;
    ServiceHandler grpcService_;
    ShutdownReason shutdownReason_ = ShutdownReason::None;
    bool shutdownAnnounced_ = false;
    bool servicesStarted_ = false;
    // Chat messages received and not yet handed on, what they weigh
    // (ChatMsgInfo::weight), the timer of their hand-on, and when the last one
    // was and how many messages it took.
    QList<ChatMsgInfo> pendingChatMsgs_;
    qint64 pendingChatWeight_ = 0;
    QTimer* chatHandOn_;
    QElapsedTimer lastChatHandOn_;
    qint64 lastChatHandOnSize_ = 0;
};

// Kept for the QML type registration, which initialises gRPC through it.
void initializeGrpcLibrary();

// "Disconnected", "Connecting", "Connected", any other value "Invalid".
std::ostream& operator<<(std::ostream& os, ClientService::State state);
// "ClientService"
std::ostream& operator<<(std::ostream& os, const ClientService& service);
// "ClientService[nullptr]" for a null pointer.
std::ostream& operator<<(std::ostream& os, const ClientService* service);
