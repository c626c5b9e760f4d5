#include "service/client_service.h"

#include "flog/flog.h"
#include "qml/meta_type_registration.h"
#include "types/media_stream_info.h"
#include "types/meeting_room_info.h"
#include "utils/masking.h"

#include <QQmlEngine>

#include <grpc/grpc.h>

ClientService::ClientService(MeetingRoomModel*, UserModel*, QObject* parent) : QObject(parent) {}

void ClientService::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit enabledChanged();
}

void ClientService::setServiceUrl(QUrl newServiceUrl)
{
    if (newServiceUrl == serviceUrl_)
        return;
    serviceUrl_ = std::move(newServiceUrl);
    FLOG_INFO << "new service url" << flog::make_field("obj", *this)
              << flog::make_field("url", utils::maskUrlQueryItems(serviceUrl_, {QStringLiteral("token"),
                                                                                QStringLiteral("tokenhex")})
                                             .toString()
                                             .toStdString());
    emit serviceUrlChanged();
}

void ClientService::setShutdownReason(ShutdownReason reason)
{
    // The first reason wins: an update that quits the client stays an update.
    if (shutdownReason_ == ShutdownReason::None)
        shutdownReason_ = reason;
}

void ClientService::prepareForUpdate()
{
    setShutdownReason(ShutdownReason::Updating);
}

void ClientService::shutdown()
{
    if (shuttingDown_)
        return;
    setShutdownReason(ShutdownReason::Quitting);
    shuttingDown_ = true;
    emit shutdownChanged();
    FLOG_DEBUG << "client service shutdown" << flog::make_field("obj", *this);
    emit shutdownCompleted();
}

bool ClientService::isShutdownComplete() const
{
    return shuttingDown_;
}

void ClientService::registerType()
{
    qmlRegisterUncreatableType<ClientService>("zediva", 1, 0, "ClientService", QStringLiteral("c++ only"));
    registerMetaTypeOnce<MediaStreamInfo>("MediaStreamInfo");
    registerMetaTypeOnce<QList<MediaStreamInfo>>("QList<MediaStreamInfo>");
    registerMetaTypeOnce<MeetingRoomInfo>("MeetingRoomInfo");
    registerMetaTypeOnce<QList<MeetingRoomInfo>>("QList<MeetingRoomInfo>");
    registerMetaTypeOnce<ChatMsgInfo>("ChatMsgInfo");
}

void initializeGrpcLibrary()
{
    grpc_init();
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
