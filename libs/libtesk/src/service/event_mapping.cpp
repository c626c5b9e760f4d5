#include "service/event_mapping.h"

#include "types/user_state.h"
#include "utils/constants.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace eventmap {

UserInfo makeUserInfo(const clientService::UserStreamReply& reply)
{
    auto meta = [&](const char* key) {
        const auto it = reply.metadata().find(key);
        return it == reply.metadata().end() ? QString() : QString::fromStdString(it->second);
    };
    UserInfo info;
    info.self = reply.self();
    info.fake = reply.fake();
    info.vip = reply.permissions().vip();
    info.admin = reply.permissions().admin();
    info.canPromote = reply.permissions().promote();
    info.canScreenshare = reply.permissions().screen();
    info.name = QString::fromStdString(reply.displayname());
    info.city = meta("city");
    info.initials = meta("initials");
    info.subroomId = reply.subroomid().empty() ? constants::nullId : QString::fromStdString(reply.subroomid());
    info.state = UserState::fromWire(reply.state());
    return info;
}

QList<MediaStreamInfo> makeStreams(const clientService::UserStreamReply& reply)
{
    QList<MediaStreamInfo> streams;
    for (const auto& [id, stream] : reply.mediastreams()) {
        StreamType type;
        switch (stream.type()) {
        case clientService::AUDIO:
            type = StreamType::Audio;
            break;
        case clientService::VIDEO_FACE:
            type = StreamType::VideoFace;
            break;
        case clientService::VIDEO_SCREEN:
            type = StreamType::VideoScreen;
            break;
        default:
            continue; // no media the client can show
        }
        streams.append(
            MediaStreamInfo(QString::fromStdString(id), QUrl(QString::fromStdString(stream.uri()), QUrl::TolerantMode),
                type, stream.upstream() ? StreamDir::Upstream : StreamDir::Downstream, stream.active()));
    }
    return streams;
}

ChatMsgInfo makeChatMsg(const common::ChatMessage& msg)
{
    QStringList receivers;
    receivers.reserve(std::min(msg.receiver_size(), kMaxChatReceivers));
    for (const std::string& r : msg.receiver()) {
        if (receivers.size() == kMaxChatReceivers)
            break;
        // UTF-8 takes at most three bytes for a UTF-16 unit: anything longer
        // is too long without being decoded.
        if (r.size() > std::size_t(3 * kMaxChatReceiverChars))
            continue;
        QString receiver = QString::fromStdString(r);
        if (receiver.size() <= kMaxChatReceiverChars)
            receivers.append(receiver);
    }
    // A frame may carry megabytes of text, of which the chat keeps a few
    // pages: cut here, what waits for the main thread weighs no more.
    return ChatMsgInfo(QString::fromStdString(msg.id()), QString::fromStdString(msg.sender()),
        cutChatText(QString::fromStdString(msg.text())), QDateTime::fromMSecsSinceEpoch(msg.time(), Qt::LocalTime),
        receivers);
}

ServiceError::Code toServiceError(int statusCode)
{
    switch (statusCode) {
    case common::AUTHENTICATION_ERROR:
        return ServiceError::AuthenticationFailed;
    case common::ROOM_ID_INVALID:
    case common::ROOM_INVALID:
        return ServiceError::InvalidRoom;
    case common::VERSION_OUTDATED:
        return ServiceError::VersionOutdated;
    default:
        return ServiceError::UnknownError;
    }
}

int toCloseReason(ShutdownReason reason)
{
    switch (reason) {
    case ShutdownReason::Quitting:
        return clientService::QUITTING;
    case ShutdownReason::Updating:
        return clientService::CLIENT_UPDATING;
    case ShutdownReason::ChangingRoom:
        return clientService::LEAVING_ROOM;
    case ShutdownReason::None:
        break;
    }
    return clientService::INVALID;
}

} // namespace eventmap
