#include "types/chat_msg_info.h"

#include "utils/qt_printers.h"

#include <QTextBoundaryFinder>

qint64 stringBufferBytes(const QString& s)
{
    // Qt 5 keeps a string's header and its characters, a terminating zero
    // among them, in one block. Only the null and the shared empty string
    // have none: an empty string decoded from UTF-8 has a block of its own.
    const QArrayData* d = const_cast<QString&>(s).data_ptr();
    if (d->ref.isStatic())
        return 0;
    return heapBlockBytes(qint64(sizeof(QArrayData)) + qint64(d->alloc) * qint64(sizeof(QChar)));
}

qint64 ChatMsgInfo::weight() const
{
    // The value itself, as the lists that carry messages hold it: a block of
    // its own and a slot pointing at it.
    qint64 n = heapBlockBytes(sizeof(ChatMsgInfo)) + qint64(sizeof(void*));
    n += stringBufferBytes(id) + stringBufferBytes(sender) + stringBufferBytes(text);
    if (!receivers.isEmpty()) {
        // A list's block: its header of four ints and a slot for each string
        // (the event stream makes the list to its size).
        n += heapBlockBytes(16 + qint64(receivers.size()) * qint64(sizeof(void*)));
        for (const QString& r : receivers)
            n += stringBufferBytes(r);
    }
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
