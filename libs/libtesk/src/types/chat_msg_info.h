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

    // The UTF-16 code units the message holds in its strings: what it weighs
    // against kMaxChatChars.
    qint64 chars() const;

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

// The most UTF-16 code units of one message's text a chat keeps. Ten
// thousand is a few pages, more than anyone types into a meeting's chat; a
// longer text is what a flood or a broken service sends, and a row lays its
// text out whole, so a message of a million characters would hold the view
// for seconds and weigh megabytes.
constexpr int kMaxChatMsgChars = 10000;

// The most UTF-16 code units a chat holds in its messages' strings (ids,
// senders, receivers, texts and their HTML); past it the oldest go, as past
// kMaxChatMsgs. An event frame may carry 16 MiB, so the count alone would let
// a flood of heavy messages take gigabytes. 4 Mi units (8 MiB) keep 5,000
// messages of a few hundred characters, and the newest 200 or so of a flood
// at kMaxChatMsgChars.
constexpr qint64 kMaxChatChars = 4 * 1024 * 1024;

// The text as a chat keeps it: a text of up to kMaxChatMsgChars as it is; a
// longer one cut at the last character boundary (never inside a surrogate
// pair or a letter's combining marks) that leaves room for a trailing "…",
// which shows that the text goes on.
QString cutChatText(QString text);

// How many of the oldest of `count` messages must go for the rest to keep
// within kMaxChatMsgs and kMaxChatChars, given the `chars` of all of them and
// `charsAt(i)`, those of the i-th oldest. The newest message always stays,
// however heavy.
template <typename CharsAt> int chatMsgsBeyondBound(int count, qint64 chars, CharsAt charsAt)
{
    int drop = 0;
    while (count - drop > kMaxChatMsgs || (chars > kMaxChatChars && count - drop > 1))
        chars -= charsAt(drop++);
    return drop;
}

// ChatMsgInfo[id=<id>,sender=<id>,time=<yyyy-MM-dd HH:mm:ss.zzz>,receivers=<n>]
// The text stays out: message contents do not belong in every log line that
// mentions a message.
std::ostream& operator<<(std::ostream& os, const ChatMsgInfo& info);
