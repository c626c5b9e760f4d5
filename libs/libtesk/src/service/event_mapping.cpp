#include "service/event_mapping.h"

#include "types/shown_text.h"
#include "types/user_state.h"
#include "utils/constants.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace eventmap {

QString boundedText(const std::string& utf8, int maxUnits)
{
    // A UTF-8 sequence of up to four bytes gives at least one unit, so these
    // bytes give more than maxUnits whenever the text has more; a sequence
    // cut at their end decodes past the units kept.
    const std::size_t enough = 4 * std::size_t(maxUnits) + 4;
    QString text = QString::fromUtf8(utf8.data(), int(std::min(utf8.size(), enough)));
    if (text.size() <= maxUnits) {
        // Decoded, a text keeps room for a unit a byte; what is kept weighs
        // what it holds.
        if (text.capacity() > text.size())
            text.squeeze();
        return text;
    }
    int length = maxUnits;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    // A copy of the kept part: the decoded prefix may be a few times longer.
    return QString(text.constData(), length);
}

QString makeId(const std::string& utf8)
{
    return boundedText(utf8, kMaxIdChars);
}

UserInfo makeUserInfo(const clientService::UserStreamReply& reply)
{
    auto meta = [&](const char* key) {
        const auto it = reply.metadata().find(key);
        return it == reply.metadata().end() ? QString() : boundedText(it->second, kMaxShownTextLength);
    };
    UserInfo info;
    info.self = reply.self();
    info.fake = reply.fake();
    info.vip = reply.permissions().vip();
    info.admin = reply.permissions().admin();
    info.canPromote = reply.permissions().promote();
    info.canScreenshare = reply.permissions().screen();
    info.name = boundedText(reply.displayname(), kMaxShownTextLength);
    info.city = meta("city");
    info.initials = meta("initials");
    info.subroomId = reply.subroomid().empty() ? constants::nullId : makeId(reply.subroomid());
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
        if (receiver.size() <= kMaxChatReceiverChars) {
            receiver.squeeze();
            receivers.append(receiver);
        }
    }
    // A frame may carry megabytes of text, of which the chat keeps a few
    // pages: cut here, what waits for the main thread weighs no more, and
    // only what may be kept is decoded. Two units past the limit, as one may
    // be half a pair, so that cutChatText still sees that the text goes on.
    return ChatMsgInfo(makeId(msg.id()), makeId(msg.sender()),
        cutChatText(boundedText(msg.text(), kMaxChatMsgChars + 2)),
        QDateTime::fromMSecsSinceEpoch(msg.time(), Qt::LocalTime), receivers);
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
