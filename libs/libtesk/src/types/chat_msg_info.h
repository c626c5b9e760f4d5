#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <ostream>
#include <utility>

// One chat message as the event stream delivers it.
struct ChatMsgInfo {
    ChatMsgInfo() = default;
    ChatMsgInfo(QString id, QString sender, QString text, QDateTime timestamp, QStringList receivers)
        : id(std::move(id))
        , sender(std::move(sender))
        , text(std::move(text))
        , timestamp(std::move(timestamp))
        , receivers(std::move(receivers))
    {
    }

    QString id;
    // The sender's participant id.
    QString sender;
    QString text;
    // From the wire's milliseconds since the epoch; invalid when unset.
    QDateTime timestamp;
    QStringList receivers;

    bool operator==(const ChatMsgInfo& o) const;
    bool operator!=(const ChatMsgInfo& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(ChatMsgInfo)
Q_DECLARE_METATYPE(QList<ChatMsgInfo>)

// The most messages a chat holds (the newest; older ones are dropped). At
// the demo bot's pace, a line every 12 s, that is more than 16 hours of a
// room's chat; a flood of short messages fills it with a few MiB. Every
// message is a row the sorted view maps, so the bound also bounds the work of
// each arrival.
constexpr int kMaxChatMsgs = 5000;

// ChatMsgInfo[id=<id>,sender=<id>,time=<yyyy-MM-dd HH:mm:ss.zzz>,receivers=<n>]
// The text stays out: message contents do not belong in every log line that
// mentions a message.
std::ostream& operator<<(std::ostream& os, const ChatMsgInfo& info);
