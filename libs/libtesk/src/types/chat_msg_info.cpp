#include "types/chat_msg_info.h"

#include "utils/qt_printers.h"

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
