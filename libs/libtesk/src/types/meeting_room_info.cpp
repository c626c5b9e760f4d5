#include "types/meeting_room_info.h"

std::ostream& operator<<(std::ostream& os, const MeetingRoomInfo& info)
{
    return os << "MeetingRoomInfo[id=" << info.id.toStdString() << ",name=" << info.name.toStdString()
              << ",hostname=" << info.hostname.toStdString() << "]";
}
