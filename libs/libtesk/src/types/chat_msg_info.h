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
    // The first kMaxChatReceivers ids the message names (see there).
    QStringList receivers;

    // What the message weighs against kMaxChatBytes: an upper bound of the
    // bytes it holds, its texts' characters (textBytes) and a fixed cost for
    // the message and each receiver.
    qint64 weight() const;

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

// The most bytes a chat holds in its messages (their weight); past it the
// oldest go, as past kMaxChatMsgs. An event frame may carry 16 MiB, so the
// count alone would let a flood of heavy messages take gigabytes. 8 MiB keep
// 5,000 messages of a few hundred characters, and the newest 200 or so of a
// flood at kMaxChatMsgChars.
constexpr qint64 kMaxChatBytes = 8 * 1024 * 1024;

// The most receivers a message keeps, the first it names. Nothing shows them
// or picks messages by them; a message the client sends names one, its room.
// A frame of 16 MiB can name 8 million (empty ones take two bytes each), and
// each would be a string held for as long as the message.
constexpr int kMaxChatReceivers = 16;
// The longest receiver kept, in UTF-16 units: a receiver is a room's or a
// participant's id, a few dozen characters. A longer one names no one the
// client knows and is not kept.
constexpr int kMaxChatReceiverChars = 128;

// What a message holds besides its texts' characters: the value and its
// slot in a list, the blocks of its three strings and of its receivers' list
// with their headers, and what the allocator adds to each block in
// bookkeeping and rounding (a few dozen bytes a block with any allocator we
// know). A bound with room to spare, so that what a chat weighs never falls
// short of what it holds, whatever the allocator or the version of Qt.
constexpr qint64 kChatMsgFixedBytes = 384;
// The same for each receiver: its slot in the list and its string's block.
constexpr qint64 kChatReceiverFixedBytes = 64;

// Bytes of a text's characters, with the room it keeps for more: a string
// decoded from UTF-8 has room for a character a byte.
qint64 textBytes(const QString& s);

// The text as a chat keeps it: a text of up to kMaxChatMsgChars as it is; a
// longer one cut at the last character boundary (never inside a surrogate
// pair or a letter's combining marks) that leaves room for a trailing "…",
// which shows that the text goes on.
QString cutChatText(QString text);

// How many of the oldest of `count` messages must go for the rest to keep
// within kMaxChatMsgs and kMaxChatBytes, given the `weight` of all of them
// and `weightAt(i)`, that of the i-th oldest. The newest message always
// stays, however heavy.
template <typename WeightAt> int chatMsgsBeyondBound(int count, qint64 weight, WeightAt weightAt)
{
    int drop = 0;
    while (count - drop > kMaxChatMsgs || (weight > kMaxChatBytes && count - drop > 1))
        weight -= weightAt(drop++);
    return drop;
}

// ChatMsgInfo[id=<id>,sender=<id>,time=<yyyy-MM-dd HH:mm:ss.zzz>,receivers=<n>]
// The text stays out: message contents do not belong in every log line that
// mentions a message.
std::ostream& operator<<(std::ostream& os, const ChatMsgInfo& info);
