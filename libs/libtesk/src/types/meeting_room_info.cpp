/*
 * Streams a room as one bracketed line that holds all three of its fields.
 */
#include "types/meeting_room_info.h"

#include "utils/qt_printers.h"

std::ostream& operator<<(std::ostream& os, const MeetingRoomInfo& info)
{
    return os << "MeetingRoomInfo[id=" << info.id << ",name=" << info.name << ",hostname=" << info.hostname << "]";
}
