#pragma once

#include "service/service_error.h"
#include "types/chat_msg_info.h"
#include "types/shutdown_reason.h"

#include <QObject>
#include <QUrl>

#include <ostream>

class MeetingRoomModel;
class UserModel;

// The meeting-service client: the one object through which the rest of the
// client reaches the meeting service. Lives on the main thread.
//
// This form holds what the application object wires and asks: the launch
// link, the shutdown hand-shake and the signals toward the models. The two
// service threads arrive with the meeting-service connection; until then no
// thread runs, so a shutdown completes at once.
class ClientService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(ServiceError::Code errorCode READ errorCode NOTIFY errorCodeChanged)

public:
    enum State { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(State)

    ClientService(MeetingRoomModel* roomModel, UserModel* userModel, QObject* parent = nullptr);

    static void registerType();

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool connected() const { return state_ == Connected; }
    State state() const { return state_; }
    ServiceError::Code errorCode() const { return errorCode_; }
    // The last accepted launch link.
    QUrl serviceUrl() const { return serviceUrl_; }
    ShutdownReason shutdownReason() const { return shutdownReason_; }

    void shutdown();
    bool isShutdownComplete() const;
    // The next teardown of the event stream tells the service that we update.
    void prepareForUpdate();

public slots:
    void setServiceUrl(QUrl newServiceUrl);

signals:
    void enabledChanged();
    void connectedChanged();
    void stateChanged();
    void errorCodeChanged(ServiceError::Code errorCode);
    void serviceUrlChanged();
    void shutdownChanged();
    void shutdownCompleted();
    void newChatMsg(ChatMsgInfo chatMsg);

private:
    void setShutdownReason(ShutdownReason reason);

    bool shuttingDown_ = false;
    bool enabled_ = false;
    State state_ = Disconnected;
    ServiceError::Code errorCode_ = ServiceError::NoError;
    QUrl serviceUrl_;
    ShutdownReason shutdownReason_ = ShutdownReason::None;
};

// The gRPC library's one initialisation in the client, before any channel.
void initializeGrpcLibrary();

std::ostream& operator<<(std::ostream& os, ClientService::State state);
std::ostream& operator<<(std::ostream& os, const ClientService& service);
