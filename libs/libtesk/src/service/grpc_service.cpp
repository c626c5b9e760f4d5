/*
 * Polls the room list and pings from two timers, and makes the chat, permission and
 * test-participant calls on demand. Each slot runs one wrapper inside guardedCall, which yields an
 * empty result on failure, and turns the outcome into a signal, a return value or just a log
 * record. The calls block the object's thread, so a slow one also delays the timers and requests
 * queued behind it. Channel, token and timings are set at construction and only read afterwards.
 */
#include "service/grpc_service.h"

#include "flog/flog.h"
#include "service/call_canceller.h"
#include "service/call_guard.h"
#include "service/grpc_helpers.h"

#include <grpcpp/channel.h>

#include <QTimer>

// Both timers are children, so moveToThread takes them along. The token is copied by length, so
// zero bytes in it survive.
GrpcService::GrpcService(std::shared_ptr<grpc::Channel> channel, QByteArray accessToken, ServiceTimings timings,
    std::shared_ptr<CallCanceller> calls)
    : channel_(std::move(channel))
    , pingTimer_(new QTimer(this))
    , roomListTimer_(new QTimer(this))
    , accessToken_(accessToken.toStdString())
    , timings_(timings)
    , calls_(std::move(calls))
{
    // Started here and moved with the object: Qt re-registers running child
    // timers on the thread the object moves to.
    connect(roomListTimer_, &QTimer::timeout, this, &GrpcService::updateRoomList);
    // Only the first poll uses this delay; updateRoomList then switches the timer to the regular
    // period.
    roomListTimer_->start(static_cast<int>(timings_.roomListFirst.count()));
    connect(pingTimer_, &QTimer::timeout, this, &GrpcService::ping);
    pingTimer_->start(static_cast<int>(timings_.pingPeriod.count()));
}

GrpcService::~GrpcService() = default;

void GrpcService::updateRoomList()
{
    // The next poll comes one period after this one began, also after a failure.
    roomListTimer_->setInterval(static_cast<int>(timings_.roomListPeriod.count()));
    // A null calls_ gives a null pointer here, and the call then cannot be cancelled.
    const auto result = guardedCall({ CALL_SITE, flog::level::warning, "exception on RoomList", { obj() } },
        [&] { return callRoomList(channel_, accessToken_, timings_.callTimeout, calls_.get()); });
    if (!result) {
        // A failed poll emits no room list, so an empty list means the service answered with no
        // rooms.
        emit error(-1);
        return;
    }
    QList<MeetingRoomInfo> rooms;
    // The rooms are a protobuf map, whose iteration order is undefined; the list may be ordered
    // differently after each poll.
    for (const auto& [id, room] : result->second.rooms())
        rooms.append(MeetingRoomInfo(QString::fromStdString(id), QString::fromStdString(room.host()),
            QString::fromStdString(room.displayname())));
    emit roomList(rooms);
}

void GrpcService::ping()
{
    // The result is dropped: a failed ping is logged but emits no signal.
    guardedCall({ CALL_SITE, flog::level::warning, "exception on Ping", { obj() } },
        [&] { return callPing(channel_, timings_.callTimeout, calls_.get()); });
}

void GrpcService::sendChat(QString roomId, QString userId, QString text)
{
    const auto result = guardedCall({ CALL_SITE, flog::level::warning, "exception on sendChat", { obj() } }, [&] {
        return callChatSend(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), text.toStdString(),
            timings_.callTimeout, calls_.get());
    });
    // Emitted once per request, but without an id, so several pending messages can be matched to
    // their results only by order.
    emit sendChatStatus(result.has_value());
}

bool GrpcService::setUserPermissionFlag(QString roomId, QString userId, UserPermissionType permType, bool permValue)
{
    const auto result
        = guardedCall({ CALL_SITE, flog::level::error, "exception on setPermissionFlag",
                          { obj(), flog::make_field("permission", permType), flog::make_field("value", permValue) } },
            [&] {
                return callPromote(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), permType,
                    permValue, timings_.callTimeout, calls_.get());
            });
    if (!result)
        return false;
    // Success includes informational codes below 1000, which is why the code's name is logged. The
    // logged id is the one the service returned.
    const auto& info = result->second.replyinfo();
    FLOG_DEBUG << "setPermissionFlag call succeeded" << obj() << flog::make_field("reqId", info.requestid())
               << flog::make_field("roomId", roomId) << flog::make_field("userId", userId)
               << flog::make_field("statusMsg", replyStatusCodeName(info.statuscode()))
               << flog::make_field("permission", permType) << flog::make_field("value", permValue);
    return true;
}

void GrpcService::addFakeUser(QString roomId, QString userId, bool vip, int count)
{
    const auto result = guardedCall({ CALL_SITE, flog::level::warning, "exception on FakeUser", { obj() } }, [&] {
        // Without the clamp, a count of -3 would turn into 4294967293; with it, 0 is requested.
        return callFakeUser(channel_, accessToken_, roomId.toStdString(), userId.toStdString(), vip,
            static_cast<std::uint32_t>(std::max(count, 0)), timings_.callTimeout, calls_.get());
    });
    if (!result)
        return;
    const auto& info = result->second.replyinfo();
    FLOG_DEBUG << "addFakeUser call succeeded" << obj() << flog::make_field("reqId", info.requestid())
               << flog::make_field("statusMsg", replyStatusCodeName(info.statuscode()));
}

flog::field GrpcService::obj() const
{
    return flog::make_field("obj", *this);
}

std::ostream& operator<<(std::ostream& os, const GrpcService&)
{
    // Prints no member, so the token cannot reach a record this way.
    return os << "GrpcService";
}
