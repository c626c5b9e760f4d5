#pragma once

// What the participant event stream turns wire values into. Pure functions,
// kept apart from the socket code so they can be fuzzed on their own.

#include "service/service_error.h"
#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"

#include <QList>
#include <QString>

#include <string>

namespace clientService {
class UserStreamReply;
}
namespace common {
class ChatMessage;
}

namespace eventmap {

// The longest id kept, in UTF-16 units: ids of participants, messages and
// sub-rooms are a few dozen characters. A frame may carry one of millions,
// which every record, lookup and row of the id would carry on; a longer one
// is cut, as a text is (the service's ids that long are broken anyway).
constexpr int kMaxIdChars = 128;

// The first `maxUnits` UTF-16 units of a UTF-8 text, never splitting a
// surrogate pair. Only the bytes that can make them are decoded: a frame's
// text may be 16 MiB.
QString boundedText(const std::string& utf8, int maxUnits);
// A participant's, message's or sub-room's id as kept: boundedText to kMaxIdChars.
QString makeId(const std::string& utf8);

// The participant: permissions absent read as false, missing metadata as
// empty, an empty sub-room as the lobby id, states beyond 7 as Unknown. Its
// name, city and initials are cut to kMaxShownTextLength, its sub-room id to
// kMaxIdChars.
UserInfo makeUserInfo(const clientService::UserStreamReply& reply);
// Audio, face and screen streams; any other type is dropped.
QList<MediaStreamInfo> makeStreams(const clientService::UserStreamReply& reply);
// The chat message as the chat keeps it: its text cut (cutChatText), its id
// and sender's id to kMaxIdChars, of its receivers only the first
// kMaxChatReceivers of at most kMaxChatReceiverChars, the time read as local.
ChatMsgInfo makeChatMsg(const common::ChatMessage& msg);
// A refusal of the service (status 1000 or more) as one of our codes.
ServiceError::Code toServiceError(int statusCode);
// The clientService::CloseReason sent for a shutdown reason.
int toCloseReason(ShutdownReason reason);

} // namespace eventmap
