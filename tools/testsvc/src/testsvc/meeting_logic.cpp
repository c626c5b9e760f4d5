/*
 * Turns a serialized request into an Outcome: handle picks the method by name, parse decodes and
 * records the request, the method checks it against ServiceState, and finish applies the injected
 * fault and builds the reply. ChatSend, Promote and FakeUser call finish before they publish
 * events or change the roster, and go on only if its gRPC status is OK. Events go to the
 * EventSink, if one is set. Fake users leave again through alarms, which the destructor cancels.
 */
#include "testsvc/meeting_logic.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <chrono>

namespace testsvc {

namespace {

// A ReplyInfo whose statusMessage is not UTF-8: no client can parse it.
const std::string kUnparseableReply("\x0a\x05\x1a\x03\xff\xfe\xfd", 7);

// Refusals found by a method travel inside the reply: an unknown token gives gRPC status OK with
// AUTHENTICATION_ERROR in the ReplyInfo. The faults have an order: a gRPC error wins over an
// unparseable reply, and that wins over a changed ReplyInfo. The delay is set first and so goes
// with each of them.
template <typename Reply>
Outcome finish(ServiceState& state, const std::string& method, const std::string& requestId, Reply& reply,
    int statusCode = common::OK, const std::string& statusMessage = {})
{
    const Fault f = state.fault(method);
    Outcome out;
    out.delayMs = f.delayMs;
    if (f.grpcError) {
        out.status = grpc::Status(static_cast<grpc::StatusCode>(*f.grpcError), "injected failure");
        return out;
    }
    // The gRPC status stays OK, so the call itself succeeds and the client fails only when it
    // parses the bytes.
    if (f.unparseableReply) {
        out.reply = kUnparseableReply;
        return out;
    }
    auto* info = reply.mutable_replyinfo();
    info->set_requestid(requestId);
    // The fault's code replaces whatever the method found, be it OK or a refusal; the message is
    // replaced separately, so a fault may change just one of them.
    info->set_statuscode(static_cast<common::ReplyStatusCode>(f.statusCode.value_or(statusCode)));
    info->set_statusmessage(f.statusMessage.value_or(statusMessage));
    // Only the ReplyInfo goes; fields the method filled in, such as the rooms, are still sent.
    if (f.omitReplyInfo)
        reply.clear_replyinfo();
    out.reply = reply.SerializeAsString();
    return out;
}

// Records a request only once it has parsed, so malformed bytes leave no entry. The caller still
// has to check the token.
template <typename Request>
bool parse(const std::string& bytes, Request& request, ServiceState& state, const std::string& method)
{
    if (!request.ParseFromString(bytes))
        return false;
    state.record({ method, request.accessinfo().requestid(), !request.accessinfo().accesstoken().empty(), bytes });
    return true;
}

// Does not pass through finish, so neither an injected fault nor a delay touches this answer.
Outcome badRequest()
{
    return { grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "request does not parse"), {}, 0 };
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

MeetingLogic::~MeetingLogic()
{
    // The list is emptied under the lock but destroyed after it is released, so the mutex is not
    // held while gRPC cancels the alarms.
    std::vector<std::unique_ptr<grpc::Alarm>> alarms;
    {
        std::lock_guard<std::mutex> g(alarmsMutex_);
        alarms.swap(leaveAlarms_);
    }
    // Destroying an alarm cancels it and runs its callback with false.
    alarms.clear();
}

// Names must match exactly, case included. An unknown method is neither recorded nor open to
// faults.
Outcome MeetingLogic::handle(const std::string& method, const std::string& request)
{
    if (method == "RoomList")
        return roomList(request);
    if (method == "RoomInfo")
        return roomInfo(request);
    if (method == "Ping")
        return ping(request);
    if (method == "ChatSend")
        return chatSend(request);
    if (method == "Promote")
        return promote(request);
    if (method == "FakeUser")
        return fakeUser(request);
    return { grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "not served by the test service"), {}, 0 };
}

Outcome MeetingLogic::roomList(const std::string& bytes)
{
    clientService::RoomListRequest req;
    if (!parse(bytes, req, state_, "RoomList"))
        return badRequest();
    clientService::RoomListReply reply;
    const auto who = state_.participantForToken(req.accessinfo().accesstoken());
    if (!who)
        return finish(
            state_, "RoomList", req.accessinfo().requestid(), reply, common::AUTHENTICATION_ERROR, "unknown token");
    // Closed rooms are listed too; only RoomInfo looks at the open flag.
    for (const Room& r : state_.roomsOf(*who)) {
        auto& room = (*reply.mutable_rooms())[r.id];
        room.set_displayname(r.displayName);
        room.set_host(r.host);
    }
    return finish(state_, "RoomList", req.accessinfo().requestid(), reply);
}

// The order of the checks decides the code: an outdated client asking for a closed room gets
// ROOM_INVALID, not VERSION_OUTDATED. A room that does not exist and one the caller is not in give
// the same answer.
Outcome MeetingLogic::roomInfo(const std::string& bytes)
{
    clientService::RoomInfoRequest req;
    if (!parse(bytes, req, state_, "RoomInfo"))
        return badRequest();
    clientService::RoomInfoReply reply;
    const std::string& reqId = req.accessinfo().requestid();
    const auto who = state_.participantForToken(req.accessinfo().accesstoken());
    if (!who)
        return finish(state_, "RoomInfo", reqId, reply, common::AUTHENTICATION_ERROR, "unknown token");
    const auto room = state_.room(req.roomid());
    if (!room || !who->rooms.count(req.roomid()))
        return finish(state_, "RoomInfo", reqId, reply, common::ROOM_ID_INVALID, "unknown room");
    if (!room->open)
        return finish(state_, "RoomInfo", reqId, reply, common::ROOM_INVALID, "room is closed");
    // The minimum itself is accepted: with a minimum of 5, version 5 passes and 4 is refused.
    if (req.clientversion() < state_.minClientVersion())
        return finish(state_, "RoomInfo", reqId, reply, common::VERSION_OUTDATED, "please update");
    reply.set_roomid(room->id);
    reply.mutable_room()->set_displayname(room->displayName);
    reply.mutable_room()->set_host(room->host);
    reply.set_grpchost(room->host);
    // finish looks up the fault again for the general part; the TCP host is needed here because
    // only this reply carries it. Without an override the address uses the port last given to
    // setEventPort.
    const Fault f = state_.fault("RoomInfo");
    reply.set_tcphost(f.tcpHost.value_or("127.0.0.1:" + std::to_string(state_.eventPort())));
    return finish(state_, "RoomInfo", reqId, reply);
}

// Needs no valid token: whatever parses is answered with OK unless a fault says otherwise.
Outcome MeetingLogic::ping(const std::string& bytes)
{
    clientService::PingRequest req;
    if (!parse(bytes, req, state_, "Ping"))
        return badRequest();
    clientService::PingReply reply;
    return finish(state_, "Ping", req.accessinfo().requestid(), reply);
}

Outcome MeetingLogic::chatSend(const std::string& bytes)
{
    common::ChatSendRequest req;
    if (!parse(bytes, req, state_, "ChatSend"))
        return badRequest();
    common::ChatSendReply reply;
    const std::string& reqId = req.accessinfo().requestid();
    const auto who = state_.participantForToken(req.accessinfo().accesstoken());
    if (!who)
        return finish(state_, "ChatSend", reqId, reply, common::AUTHENTICATION_ERROR, "unknown token");
    if (req.chatmessage().sender() != who->userId)
        return finish(state_, "ChatSend", reqId, reply, common::INSUFFICIENT_PERMISSIONS, "sender is not you");
    // The first receiver is taken as the room id; the size is tested first because receiver(0)
    // needs an element. Further receivers are passed on unchecked.
    if (req.chatmessage().receiver_size() < 1 || !who->rooms.count(req.chatmessage().receiver(0)))
        return finish(state_, "ChatSend", reqId, reply, common::ROOM_ID_INVALID, "not a room of yours");

    // The service sets id and time itself, overwriting what the client sent, so the event differs
    // from the request.
    common::ChatMessage msg = req.chatmessage();
    msg.set_id(state_.newId("msg"));
    msg.set_time(nowMs());
    Outcome out = finish(state_, "ChatSend", reqId, reply);
    // Only an injected gRPC error stops the event. A changed status code or an unparseable reply
    // still lets the chat out, and with a delay the event is sent before the reply.
    if (out.status.ok()) {
        if (EventSink* sink = state_.eventSink())
            sink->chat(msg.receiver(0), msg.SerializeAsString());
    }
    return out;
}

Outcome MeetingLogic::promote(const std::string& bytes)
{
    clientService::PromoteRequest req;
    if (!parse(bytes, req, state_, "Promote"))
        return badRequest();
    clientService::PromoteReply reply;
    const std::string& reqId = req.accessinfo().requestid();
    const auto who = state_.participantForToken(req.accessinfo().accesstoken());
    if (!who)
        return finish(state_, "Promote", reqId, reply, common::AUTHENTICATION_ERROR, "unknown token");
    if (!who->promote && !who->admin)
        return finish(state_, "Promote", reqId, reply, common::INSUFFICIENT_PERMISSIONS, "you may not promote");
    // Only the first user id counts; an empty list ends in USER_ID_INVALID like an unknown user.
    const auto target = req.userids_size() > 0 ? state_.participant(req.userids(0)) : std::nullopt;
    if (!target || !target->rooms.count(req.roomid()))
        return finish(state_, "Promote", reqId, reply, common::USER_ID_INVALID, "no such participant here");
    // Any action other than ALLOW takes the permission away.
    const bool grant = req.action() == clientService::ALLOW;
    if (req.permission() != common::VIP && req.permission() != common::SCREEN)
        return finish(state_, "Promote", reqId, reply, common::ACTION_INVALID, "only VIP and SCREEN change");
    Outcome out = finish(state_, "Promote", reqId, reply);
    if (!out.status.ok())
        return out;
    // The change runs under the state's mutex, so it must not call state_. The check above leaves
    // SCREEN as the only other case.
    state_.updateParticipant(target->userId, [&](Participant& p) {
        if (req.permission() == common::VIP)
            p.vip = grant;
        else
            p.screen = grant;
    });
    // target is a copy from before the change, so the participant is read again for the event.
    if (EventSink* sink = state_.eventSink())
        sink->userUpdated(req.roomid(), *state_.participant(target->userId));
    return out;
}

Outcome MeetingLogic::fakeUser(const std::string& bytes)
{
    clientService::FakeUserRequest req;
    if (!parse(bytes, req, state_, "FakeUser"))
        return badRequest();
    clientService::FakeUserReply reply;
    const std::string& reqId = req.accessinfo().requestid();
    const auto who = state_.participantForToken(req.accessinfo().accesstoken());
    if (!who)
        return finish(state_, "FakeUser", reqId, reply, common::AUTHENTICATION_ERROR, "unknown token");
    const auto clone = state_.participant(req.cloneuserid());
    if (!clone || !clone->rooms.count(req.roomid()))
        return finish(state_, "FakeUser", reqId, reply, common::USER_ID_INVALID, "nobody to clone");
    // A count of 0 still makes one user.
    const unsigned count = std::max(1u, req.count());
    std::vector<Participant> made;
    for (unsigned k = 1; k <= count; ++k) {
        // The clone keeps what is not reset below, but has no admin or promote rights and is only
        // in the requested room. Cloning "Ann" with a count of 2 gives "Ann #1" and "Ann #2".
        Participant p = *clone;
        p.userId = state_.newId("fake");
        p.displayName = clone->displayName + " #" + std::to_string(k);
        p.fake = true;
        p.vip = req.vip();
        p.admin = p.promote = false;
        p.rooms = { req.roomid() };
        // Prefixing the new user id keeps stream ids distinct between clones: "cam" of "fake-7"
        // becomes "fake-7-cam".
        for (auto& s : p.streams)
            s.id = p.userId + "-" + s.id;
        made.push_back(p);
    }
    // The reply has room for one id, the first; the other users show up through their events.
    reply.set_newuserid(made.front().userId);
    Outcome out = finish(state_, "FakeUser", reqId, reply);
    if (!out.status.ok())
        return out;
    // Each user enters the roster before being announced, and the leave is scheduled last so that
    // it cannot come before the join, even with a timeout of 0.
    for (const auto& p : made) {
        state_.addParticipant(p);
        if (EventSink* sink = state_.eventSink())
            sink->userUpdated(req.roomid(), p);
        scheduleLeave(req.roomid(), p.userId, req.timeoutsecond());
    }
    return out;
}

// The ids are captured by value because the callback runs long after the caller's strings are
// gone.
void MeetingLogic::scheduleLeave(const std::string& roomId, const std::string& userId, unsigned seconds)
{
    auto alarm = std::make_unique<grpc::Alarm>();
    alarm->Set(std::chrono::system_clock::now() + std::chrono::seconds(seconds), [this, roomId, userId](bool fired) {
        // False means the alarm was cancelled, which happens during destruction; the roster is
        // then left alone.
        if (!fired)
            return;
        state_.removeParticipant(userId);
        if (EventSink* sink = state_.eventSink())
            sink->userLeft(roomId, userId);
    });
    std::lock_guard<std::mutex> g(alarmsMutex_);
    // Destroying an alarm cancels it, so it has to be kept here for the leave to happen.
    leaveAlarms_.push_back(std::move(alarm));
}

} // namespace testsvc
