#include "types/chat_msg_info.h"

#include "utils/qt_printers.h"

#include <QTextBoundaryFinder>

#include <algorithm>

qint64 textBytes(const QString& s)
{
    return qint64(std::max(s.size(), s.capacity())) * qint64(sizeof(QChar));
}

qint64 ChatMsgInfo::weight() const
{
    qint64 n = kChatMsgFixedBytes + textBytes(id) + textBytes(sender) + textBytes(text);
    for (const QString& r : receivers)
        n += kChatReceiverFixedBytes + textBytes(r);
    return n;
}

QString cutChatText(QString text)
{
    if (text.size() <= kMaxChatMsgChars) {
        // Decoded from UTF-8, a text keeps room for a character a byte: what
        // a chat weighs must be what it holds.
        if (text.capacity() > text.size())
            text.squeeze();
        return text;
    }
    // Whether a position is a boundary depends on the characters before it
    // and the one after, so the finder needs no more than the kept part; on
    // the whole text it would take time and memory in the text's size.
    const int room = kMaxChatMsgChars - 1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), kMaxChatMsgChars);
    finder.setPosition(room);
    const int cut = finder.isAtBoundary() ? room : qMax(0, finder.toPreviousBoundary());
    // A copy, so the long text's buffer goes with it.
    QString kept;
    kept.reserve(cut + 1);
    kept.append(text.constData(), cut).append(QChar(0x2026));
    return kept;
}

bool ChatMsgInfo::operator==(const ChatMsgInfo& o) const
{
    return id == o.id && sender == o.sender && text == o.text && timestamp == o.timestamp && receivers == o.receivers;
}

std::ostream& operator<<(std::ostream& os, const ChatMsgInfo& info)
{
    return os << "ChatMsgInfo[id=" << info.id << ",sender=" << info.sender
              << ",time=" << info.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
              << ",receivers=" << info.receivers.size() << "]";
}
