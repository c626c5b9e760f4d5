#include "service/grpc_service.h"

#include "flog/flog.h"
#include "service/grpc_helpers.h"

#include <grpcpp/channel.h>

#include <QTimer>

GrpcService::GrpcService(std::shared_ptr<grpc::Channel> channel, QByteArray accessToken, ServiceTimings timings)
    : channel_(std::move(channel))
    , pingTimer_(new QTimer(this))
    , roomListTimer_(new QTimer(this))
    , accessToken_(accessToken.toStdString())
    , timings_(timings)
{
    // Started here and moved with the object: Qt re-registers running child
    // timers on the thread the object moves to.
    connect(roomListTimer_, &QTimer::timeout, this, &GrpcService::updateRoomList);
    roomListTimer_->start(static_cast<int>(timings_.roomListFirst.count()));
    connect(pingTimer_, &QTimer::timeout, this, &GrpcService::ping);
    pingTimer_->start(static_cast<int>(timings_.pingPeriod.count()));
}

GrpcService::~GrpcService() = default;

void GrpcService::updateRoomList()
{
    // The next poll comes one period after this one began, also after a failure.
    roomListTimer_->setInterval(static_cast<int>(timings_.roomListPeriod.count()));
    try {
        const auto result = callRoomList(channel_, accessToken_, timings_.callTimeout);
        QList<MeetingRoomInfo> rooms;
        for (const auto& [id, room] : result.second.rooms())
            rooms.append(MeetingRoomInfo(QString::fromStdString(id), QString::fromStdString(room.host()),
                QString::fromStdString(room.displayname())));
        emit roomList(rooms);
    } catch (const ReplyInfoException& e) {
        FLOG_WARNING << "exception on RoomList" << flog::make_field("obj", *this) << e;
        emit error(-1);
    } catch (const GRPCException& e) {
        FLOG_WARNING << "exception on RoomList" << flog::make_field("obj", *this) << e;
        emit error(-1);
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception on RoomList" << flog::make_field("obj", *this) << flog::make_field("error", e);
        emit error(-1);
    }
}

void GrpcService::ping()
{
    try {
        callPing(channel_, timings_.callTimeout);
    } catch (const ReplyInfoException& e) {
        FLOG_WARNING << "exception on Ping" << flog::make_field("obj", *this) << e;
    } catch (const GRPCException& e) {
        FLOG_WARNING << "exception on Ping" << flog::make_field("obj", *this) << e;
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception on Ping" << flog::make_field("obj", *this) << flog::make_field("error", e);
    }
}

void GrpcService::sendChat(QString roomId, QString userId, QString text)
{
    bool sent = false;
    try {
        callChatSend(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), text.toStdString(),
            timings_.callTimeout);
        sent = true;
    } catch (const ReplyInfoException& e) {
        FLOG_WARNING << "exception on sendChat" << flog::make_field("obj", *this) << e;
    } catch (const GRPCException& e) {
        FLOG_WARNING << "exception on sendChat" << flog::make_field("obj", *this) << e;
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception on sendChat" << flog::make_field("obj", *this) << flog::make_field("error", e);
    }
    emit sendChatStatus(sent);
}

void GrpcService::setUserPermissionFlag(QString roomId, QString userId, UserPermissionType permType, bool permValue)
{
    try {
        const auto result = callPromote(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), permType,
            permValue, timings_.callTimeout);
        const auto& info = result.second.replyinfo();
        FLOG_DEBUG << "setPermissionFlag call succeeded" << flog::make_field("obj", *this)
                   << flog::make_field("reqId", info.requestid()) << flog::make_field("roomId", roomId)
                   << flog::make_field("userId", userId)
                   << flog::make_field("statusMsg", replyStatusCodeName(info.statuscode()))
                   << flog::make_field("permission", permType) << flog::make_field("value", permValue);
    } catch (const ReplyInfoException& e) {
        FLOG_ERROR << "exception on setPermissionFlag" << flog::make_field("obj", *this)
                   << flog::make_field("permission", permType) << flog::make_field("value", permValue) << e;
    } catch (const GRPCException& e) {
        FLOG_ERROR << "exception on setPermissionFlag" << flog::make_field("obj", *this)
                   << flog::make_field("permission", permType) << flog::make_field("value", permValue) << e;
    } catch (const flog::exception& e) {
        // An unknown permission type from the interface: refused before sending.
        flog::exception withContext = e;
        withContext << flog::make_field("obj", *this) << flog::make_field("value", permValue);
        flog::global_logger << withContext;
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception on setPermissionFlag" << flog::make_field("obj", *this)
                   << flog::make_field("permission", permType) << flog::make_field("error", e);
    }
}

void GrpcService::addFakeUser(QString roomId, QString userId, bool vip, int count)
{
    try {
        const auto result = callFakeUser(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), vip,
            static_cast<std::uint32_t>(std::max(count, 0)), timings_.callTimeout);
        const auto& info = result.second.replyinfo();
        FLOG_DEBUG << "addFakeUser call succeeded" << flog::make_field("obj", *this)
                   << flog::make_field("reqId", info.requestid())
                   << flog::make_field("statusMsg", replyStatusCodeName(info.statuscode()));
    } catch (const ReplyInfoException& e) {
        FLOG_WARNING << "exception on FakeUser" << flog::make_field("obj", *this) << e;
    } catch (const GRPCException& e) {
        FLOG_WARNING << "exception on FakeUser" << flog::make_field("obj", *this) << e;
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception on FakeUser" << flog::make_field("obj", *this) << flog::make_field("error", e);
    }
}

std::ostream& operator<<(std::ostream& os, const GrpcService&)
{
    return os << "GrpcService";
}
