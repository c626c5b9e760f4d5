// What the event stream makes of any TCPServerEvent body: the lean read
// accepts what protobuf accepts and reads the same but for the receivers past
// the kept few; then the participant, its streams, a chat message, the error
// code of a refusal. Invariants: states stay within our enum (0..8), only
// audio, face and screen streams come out, a participant always has a
// sub-room id, ids and names and a chat message's text and receivers keep
// within their bounds, refusals map to one of the codes the client knows for
// them.
#include "service/event_frame.h"
#include "service/event_mapping.h"
#include "types/shown_text.h"

#include "clientService/clientService.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    clientService::TCPServerEvent event;
    const bool parsed = event.ParseFromArray(data, static_cast<int>(size));
    clientService::TCPServerEvent lean;
    const bool leanParsed
        = eventframe::parseServerEvent(reinterpret_cast<const char*>(data), static_cast<int>(size), lean);
    check(parsed == leanParsed, "the lean read and protobuf disagree on whether a body parses");
    if (!parsed)
        return 0;
    if (event.chatmessage().receiver_size() > kMaxChatReceivers) {
        event.mutable_chatmessage()->mutable_receiver()->DeleteSubrange(
            kMaxChatReceivers, event.chatmessage().receiver_size() - kMaxChatReceivers);
    }
    check(google::protobuf::util::MessageDifferencer::Equals(event, lean), "the lean read differs from protobuf's");
    const int code = event.replyinfo().statuscode();
    if (code >= 1000) {
        const auto mapped = eventmap::toServiceError(code);
        check(mapped == ServiceError::AuthenticationFailed || mapped == ServiceError::InvalidRoom
                || mapped == ServiceError::VersionOutdated || mapped == ServiceError::UnknownError,
            "refusal mapped to a code that is not one");
        return 0;
    }
    if (event.has_userstreamreply()) {
        const UserInfo info = eventmap::makeUserInfo(event.userstreamreply());
        check(info.state >= 0 && info.state <= 8, "state outside the enum");
        check(!info.subroomId.isEmpty(), "participant without a sub-room id");
        check(info.subroomId.size() <= eventmap::kMaxIdChars, "a sub-room id beyond its limit");
        check(info.name.size() <= kMaxShownTextLength && info.city.size() <= kMaxShownTextLength
                && info.initials.size() <= kMaxShownTextLength,
            "a shown text beyond its limit");
        check(eventmap::makeId(event.userstreamreply().userid()).size() <= eventmap::kMaxIdChars,
            "a participant id beyond its limit");
        for (const MediaStreamInfo& s : eventmap::makeStreams(event.userstreamreply())) {
            check(s.type == StreamType::Audio || s.type == StreamType::VideoFace || s.type == StreamType::VideoScreen,
                "a stream type we cannot show");
            check(s.dir == StreamDir::Upstream || s.dir == StreamDir::Downstream, "stream without a direction");
        }
    } else if (event.has_chatmessage()) {
        // Any 64-bit time, however absurd, must give a value and no crash.
        const ChatMsgInfo msg = eventmap::makeChatMsg(event.chatmessage());
        (void)msg.timestamp.toString();
        check(msg.text.size() <= kMaxChatMsgChars, "chat text beyond its limit");
        check(msg.id.size() <= eventmap::kMaxIdChars && msg.sender.size() <= eventmap::kMaxIdChars,
            "a message or sender id beyond its limit");
        check(msg.receivers.size() <= kMaxChatReceivers, "more receivers than kept");
        for (const QString& r : msg.receivers)
            check(r.size() <= kMaxChatReceiverChars, "a receiver beyond its limit");
    }
    return 0;
}
