#pragma once

// The remote calls of the meeting service: one blocking call per wrapper, with
// a fresh request id, a fresh client context, a fresh stub over the shared
// channel and a deadline. Every failure becomes GRPCException (the call did
// not complete with OK) or ReplyInfoException (the reply's status code is an
// error). Nothing is logged here and nothing is retried; callers do both.
// Reentrant: both service threads call these at the same time.

#include "service/call_deadline.h"
#include "types/user_permission_type.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace grpc {
class Channel;
}
namespace flog {
class record;
}
class CallCanceller;

// Codes below this are information, codes from here on errors.
constexpr int kFirstReplyErrorCode = 1000;
inline bool isReplyErrorCode(int statusCode)
{
    return statusCode >= kFirstReplyErrorCode;
}

// The published gRPC code names ("OK" ... "UNAUTHENTICATED"), "???" for others.
std::string grpcStatusCodeName(int code);
// The name of a common::ReplyStatusCode value, "" for a number without a name.
std::string replyStatusCodeName(int statusCode);

// The call did not complete with status OK: unreachable service, deadline,
// a failure of the call itself, or a reply that did not parse.
class GRPCException : public std::runtime_error {
public:
    GRPCException(std::string callName, std::string requestId, int code, std::string errorMessage,
        std::chrono::milliseconds timeout = grpcCallTimeout);

    const std::string& callName() const { return callName_; }
    // The id this call carried.
    const std::string& requestId() const { return requestId_; }
    int code() const { return code_; }
    const std::string& errorMessage() const { return errorMessage_; }
    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    std::string callName_;
    std::string requestId_;
    int code_;
    std::string errorMessage_;
    std::chrono::milliseconds timeout_;
};

// The reply arrived, and its status code says the service refused the request.
class ReplyInfoException : public std::runtime_error {
public:
    ReplyInfoException(std::string callName, int statusCode, std::string statusMessage, std::string requestId);

    const std::string& callName() const { return callName_; }
    int statusCode() const { return statusCode_; }
    const std::string& statusMessage() const { return statusMessage_; }
    // The id as the service returned it.
    const std::string& requestId() const { return requestId_; }

private:
    std::string callName_;
    int statusCode_;
    std::string statusMessage_;
    std::string requestId_;
};

// Append the exceptions' fields to a record:
// exceptionType, callName, code (name), grpcError, reqId, timeout ("2000 ms");
// exceptionType, requestId, callName, code (enum name or ""), statusMsg.
flog::record& operator<<(flog::record& rec, const GRPCException& e);
flog::record& operator<<(flog::record& rec, const ReplyInfoException& e);

// The request id the call carried, and the whole reply.
template <typename Reply> using CallResult = std::pair<std::string, Reply>;

using Channel = std::shared_ptr<grpc::Channel>;

// `accessToken` is the launch link's raw token bytes. `timeout` exists for
// tests; the client always uses grpcCallTimeout (through ServiceTimings).
// With a canceller the call is registered there while it runs: a cancelled
// call fails with CANCELLED.
CallResult<clientService::RoomListReply> callRoomList(const Channel& channel, const std::string& accessToken,
    std::chrono::milliseconds timeout = grpcCallTimeout, CallCanceller* canceller = nullptr);
CallResult<clientService::RoomInfoReply> callRoomInfo(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, std::int32_t clientVersion, std::chrono::milliseconds timeout = grpcCallTimeout,
    CallCanceller* canceller = nullptr);
// The ping carries the request id only, never the token.
CallResult<clientService::PingReply> callPing(
    const Channel& channel, std::chrono::milliseconds timeout = grpcCallTimeout, CallCanceller* canceller = nullptr);
// Grants (value true) or revokes one permission of one participant. Throws
// flog::exception before sending anything when the type is not one we know.
CallResult<clientService::PromoteReply> callPromote(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, UserPermissionType permType, bool value,
    std::chrono::milliseconds timeout = grpcCallTimeout, CallCanceller* canceller = nullptr);
// Asks for `count` test participants cloned from userId, gone after 120 s.
CallResult<clientService::FakeUserReply> callFakeUser(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, bool vip, std::uint32_t count,
    std::chrono::milliseconds timeout = grpcCallTimeout, CallCanceller* canceller = nullptr);
// One chat message from userId to the room.
CallResult<common::ChatSendReply> callChatSend(const Channel& channel, const std::string& accessToken,
    const std::string& roomId, const std::string& userId, const std::string& text,
    std::chrono::milliseconds timeout = grpcCallTimeout, CallCanceller* canceller = nullptr);
