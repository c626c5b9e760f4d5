#pragma once

// What the participant event stream turns wire values into. Pure functions,
// kept apart from the socket code so they can be fuzzed on their own.

#include "service/service_error.h"
#include "types/media_stream_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"

#include <QList>

namespace clientService {
class UserStreamReply;
}

namespace eventmap {

// The participant: permissions absent read as false, missing metadata as
// empty, an empty sub-room as the lobby id, states beyond 7 as Unknown.
UserInfo makeUserInfo(const clientService::UserStreamReply& reply);
// Audio, face and screen streams; any other type is dropped.
QList<MediaStreamInfo> makeStreams(const clientService::UserStreamReply& reply);
// A refusal of the service (status 1000 or more) as one of our codes.
ServiceError::Code toServiceError(int statusCode);
// The clientService::CloseReason sent for a shutdown reason.
int toCloseReason(ShutdownReason reason);

} // namespace eventmap
