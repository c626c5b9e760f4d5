/*
 * Wraps the service's unary requests as plain functions that return the request id with the reply,
 * or throw. Each public wrapper hands callUnary two lambdas, one that fills the request and one
 * that picks the stub method, and callUnary runs them in a fixed order. The transport status is
 * checked before the reply's own info, since the reply means something only after an OK status.
 * Callers turn the exceptions into log records with the stream operators. Calls share no changing
 * state here except the channel and the canceller they are given.
 */
#include "service/grpc_helpers.h"

#include "flog/flog.h"
#include "service/call_canceller.h"
#include "utils/identifiers.h"

#include "clientService/clientService.grpc.pb.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

namespace {

// Travels inside the FakeUser request, in seconds. It is unrelated to the call's own deadline,
// which is in milliseconds.
constexpr std::uint32_t kFakeUserTimeoutSecond = 120;

common::RoomPermission toRoomPermission(UserPermissionType type)
{
    // There is no default label, so compilers that warn about unhandled enumerators point here
    // when a permission is added. A value outside the enumerators, such as a cast integer, drops
    // out of the switch to the throw.
    switch (type) {
    case UserPermissionType::Vip:
        return common::VIP;
    case UserPermissionType::Screenshare:
        return common::SCREEN;
    }
    throw FLOG_EXCEPTION("toRoomPermission was given an unknown UserPermissionType")
        << flog::make_field("permType", type);
}

// The timeout is only reported: it is the limit the call ran under, not the time it took.
void checkStatus(
    const char* callName, const std::string& requestId, const grpc::Status& status, std::chrono::milliseconds timeout)
{
    if (status.ok())
        return;
    throw GRPCException(callName, requestId, status.error_code(), status.error_message(), timeout);
}

// An absent replyInfo reads as the default one (OK) and passes.
void checkReplyInfo(const char* callName, const common::ReplyInfo& info)
{
    // With the limit at 1000, code 999 passes and 1000 throws. The id put in the exception is the
    // one from the reply, so it is empty when the service sent none; the id generated for the call
    // is not known here.
    if (isReplyErrorCode(info.statuscode()))
        throw ReplyInfoException(callName, info.statuscode(), info.statusmessage(), info.requestid());
}

using Stub = clientService::clientService::Stub;

// One call: request id, fresh context with its deadline, `fill` completes the
// request (it may throw before anything is sent), a stub made for this call
// alone runs `invoke`, then status and reply info are checked.
template <typename Request, typename Reply, typename Fill, typename Invoke>
CallResult<Reply> callUnary(const Channel& channel, const char* callName, std::chrono::milliseconds timeout,
    CallCanceller* canceller, Fill&& fill, Invoke&& invoke)
{
    // The id is generated once and kept in the result, so the request, a GRPCException and the
    // returned pair all carry the same one. The reply is parsed straight into result.second.
    CallResult<Reply> result { utils::requestId(), Reply() };
    Request request;
    // The access info is shared with fill, which adds the token through mutable_accessinfo() and
    // gets this same sub-message back. A fill that replaced the whole sub-message would lose the
    // id.
    request.mutable_accessinfo()->set_requestid(result.first);
    fill(request);

    // gRPC allows a ClientContext to serve one call only, so it must stay local. The deadline is a
    // point in time taken after fill: with a timeout of 2000 ms, a call begun at 10:00:00 ends by
    // 10:00:02, including any wait for the channel.
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + timeout);
    // A blocking call is the only thing that drives the channel's connection
    // attempt (gRPC's backup poller looks in every 5 s at best). Failing fast
    // while the channel is down would leave each attempt unread until it
    // times out, so the channel never comes back; waiting for it within the
    // deadline lets the attempt finish.
    context.set_wait_for_ready(true);
    grpc::Status status;
    {
        // Declared after the context and therefore destroyed before it, also when invoke throws.
        // The registration must not outlast the context, or a cancel from another thread would
        // reach a destroyed object.
        const CallCanceller::Scope inFlight(canceller, &context);
        const auto stub = clientService::clientService::NewStub(channel);
        // Blocks the calling thread until a reply, a failure, a cancel or the deadline.
        status = invoke(*stub, &context, request, &result.second);
    }
    // Both checks run after the scope has closed, so the call is no longer registered when they
    // throw.
    checkStatus(callName, result.first, status, timeout);
    checkReplyInfo(callName, result.second.replyinfo());
    return result;
}

} // namespace

std::string grpcStatusCodeName(int code)
{
    // The position is the numeric code, so the order must not change: 0 is OK, 4 is
    // DEADLINE_EXCEEDED, 16 is UNAUTHENTICATED.
    static const char* const names[] = { "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED",
        "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED",
        "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED" };
    if (code < 0 || code >= static_cast<int>(std::size(names)))
        return "???";
    return names[code];
}

std::string replyStatusCodeName(int statusCode)
{
    // Reads the descriptor generated from the .proto, so new values get their names without a
    // table to maintain here. The lookup gives null for an unknown number.
    const auto* value = common::ReplyStatusCode_descriptor()->FindValueByNumber(statusCode);
    return value ? value->name() : std::string();
}

// The what() text is fixed; the details are reachable through the accessors and the stream
// operator.
GRPCException::GRPCException(
    std::string callName, std::string requestId, int code, std::string errorMessage, std::chrono::milliseconds timeout)
    : std::runtime_error("grpc call exception")
    , callName_(std::move(callName))
    , requestId_(std::move(requestId))
    , code_(code)
    , errorMessage_(std::move(errorMessage))
    , timeout_(timeout)
{
}

// The base is initialised first, so statusMessage is still intact when the what() text is built
// from it, and is moved into the member only afterwards.
ReplyInfoException::ReplyInfoException(
    std::string callName, int statusCode, std::string statusMessage, std::string requestId)
    : std::runtime_error("grpc reply info exception: " + statusMessage)
    , callName_(std::move(callName))
    , statusCode_(statusCode)
    , statusMessage_(std::move(statusMessage))
    , requestId_(std::move(requestId))
{
}

flog::record& operator<<(flog::record& rec, const GRPCException& e)
{
    rec << flog::make_field("exceptionType", "GRPCException") << flog::make_field("callName", e.callName())
        << flog::make_field("code", grpcStatusCodeName(e.code())) << flog::make_field("grpcError", e.errorMessage())
        << flog::make_field("reqId", e.requestId())
        << flog::make_field("timeout", std::to_string(e.timeout().count()) + " ms");
    return rec;
}

// The id's key is "requestId" here but "reqId" for GRPCException, so a log search for one call
// needs both.
flog::record& operator<<(flog::record& rec, const ReplyInfoException& e)
{
    rec << flog::make_field("exceptionType", "ReplyInfoException") << flog::make_field("requestId", e.requestId())
        << flog::make_field("callName", e.callName()) << flog::make_field("code", replyStatusCodeName(e.statusCode()))
        << flog::make_field("statusMsg", e.statusMessage());
    return rec;
}

CallResult<clientService::RoomListReply> callRoomList(
    const Channel& channel, const std::string& accessToken, std::chrono::milliseconds timeout, CallCanceller* canceller)
{
    // Request and Reply are spelled out because Reply cannot be deduced from the arguments.
    // Capturing by reference works because callUnary runs both lambdas before it returns; the
    // other wrappers rely on this too.
    return callUnary<clientService::RoomListRequest, clientService::RoomListReply>(
        channel, "RoomList", timeout, canceller,
        [&](clientService::RoomListRequest& r) { r.mutable_accessinfo()->set_accesstoken(accessToken); },
        [](Stub& stub, grpc::ClientContext* ctx, const clientService::RoomListRequest& r,
            clientService::RoomListReply* reply) { return stub.RoomList(ctx, r, reply); });
}

CallResult<clientService::RoomInfoReply> callRoomInfo(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, std::int32_t clientVersion, std::chrono::milliseconds timeout, CallCanceller* canceller)
{
    return callUnary<clientService::RoomInfoRequest, clientService::RoomInfoReply>(
        channel, "RoomInfo", timeout, canceller,
        [&](clientService::RoomInfoRequest& r) {
            r.mutable_accessinfo()->set_accesstoken(accessToken);
            r.set_roomid(roomId);
            r.set_clientversion(clientVersion);
        },
        [](Stub& stub, grpc::ClientContext* ctx, const clientService::RoomInfoRequest& r,
            clientService::RoomInfoReply* reply) { return stub.RoomInfo(ctx, r, reply); });
}

CallResult<clientService::PingReply> callPing(
    const Channel& channel, std::chrono::milliseconds timeout, CallCanceller* canceller)
{
    // The reply still goes through both checks, so an error code in a ping reply throws as well.
    return callUnary<clientService::PingRequest, clientService::PingReply>(
        channel, "Ping", timeout, canceller, [](clientService::PingRequest&) {},
        [](Stub& stub, grpc::ClientContext* ctx, const clientService::PingRequest& r, clientService::PingReply* reply) {
            return stub.Ping(ctx, r, reply);
        });
}

CallResult<clientService::PromoteReply> callPromote(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, UserPermissionType permType, bool value,
    std::chrono::milliseconds timeout, CallCanceller* canceller)
{
    return callUnary<clientService::PromoteRequest, clientService::PromoteReply>(
        channel, "Promote", timeout, canceller,
        [&](clientService::PromoteRequest& r) {
            // For an unknown type this throws out of callUnary before the context and the stub
            // exist, and the partly filled request is simply discarded.
            r.set_permission(toRoomPermission(permType));
            r.mutable_accessinfo()->set_accesstoken(accessToken);
            r.set_roomid(roomId);
            // The field is a list, but one call changes one participant.
            r.add_userids(userId);
            // Revoking is an explicit DENY, not an omitted action.
            r.set_action(value ? clientService::ALLOW : clientService::DENY);
        },
        [](Stub& stub, grpc::ClientContext* ctx, const clientService::PromoteRequest& r,
            clientService::PromoteReply* reply) { return stub.Promote(ctx, r, reply); });
}

CallResult<clientService::FakeUserReply> callFakeUser(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, bool vip, std::uint32_t count,
    std::chrono::milliseconds timeout, CallCanceller* canceller)
{
    return callUnary<clientService::FakeUserRequest, clientService::FakeUserReply>(
        channel, "FakeUser", timeout, canceller,
        [&](clientService::FakeUserRequest& r) {
            r.mutable_accessinfo()->set_accesstoken(accessToken);
            r.set_roomid(roomId);
            r.set_cloneuserid(userId);
            r.set_vip(vip);
            // Passed on unchecked; GrpcService clamps negative counts before they become unsigned.
            r.set_count(count);
            r.set_timeoutsecond(kFakeUserTimeoutSecond);
        },
        [](Stub& stub, grpc::ClientContext* ctx, const clientService::FakeUserRequest& r,
            clientService::FakeUserReply* reply) { return stub.FakeUser(ctx, r, reply); });
}

CallResult<common::ChatSendReply> callChatSend(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, const std::string& text, std::chrono::milliseconds timeout,
    CallCanceller* canceller)
{
    return callUnary<common::ChatSendRequest, common::ChatSendReply>(
        channel, "ChatSend", timeout, canceller,
        [&](common::ChatSendRequest& r) {
            r.mutable_accessinfo()->set_accesstoken(accessToken);
            auto* msg = r.mutable_chatmessage();
            msg->set_sender(userId);
            // The room is addressed by its id as the single receiver, not through the broadcast
            // flag. The time goes out as 0, not as the client's clock.
            msg->add_receiver(roomId);
            msg->set_text(text);
            msg->set_time(0);
            msg->set_broadcast(false);
        },
        [](Stub& stub, grpc::ClientContext* ctx, const common::ChatSendRequest& r, common::ChatSendReply* reply) {
            return stub.ChatSend(ctx, r, reply);
        });
}
