#pragma once

// What the participant event stream turns wire values into. Pure functions,
// kept apart from the socket code so they can be fuzzed on their own.

#include "service/service_error.h"
#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"

#include <QList>

namespace clientService {
class UserStreamReply;
}
namespace common {
class ChatMessage;
}

namespace eventmap {

// The participant: permissions absent read as false, missing metadata as
// empty, an empty sub-room as the lobby id, states beyond 7 as Unknown.
UserInfo makeUserInfo(const clientService::UserStreamReply& reply);
// Audio, face and screen streams; any other type is dropped.
QList<MediaStreamInfo> makeStreams(const clientService::UserStreamReply& reply);
// The chat message as the chat keeps it: its text cut (cutChatText), of its
// receivers only the first kMaxChatReceivers of at most
// kMaxChatReceiverChars, the time read as local.
ChatMsgInfo makeChatMsg(const common::ChatMessage& msg);
// A refusal of the service (status 1000 or more) as one of our codes.
ServiceError::Code toServiceError(int statusCode);
// The clientService::CloseReason sent for a shutdown reason.
int toCloseReason(ShutdownReason reason);

} // namespace eventmap
