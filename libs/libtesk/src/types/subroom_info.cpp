/*
 * Streams a sub-room as one line, giving only the number of allowed participants, where 0 stands
 * for everybody.
 */
#include "types/subroom_info.h"

#include "utils/qt_printers.h"

std::ostream& operator<<(std::ostream& os, const SubroomInfo& info)
{
    return os << "SubroomInfo[id=" << info.id << ",name=" << info.name << ",owner=" << info.ownerId
              << ",allowed=" << info.allowedUserIds.size() << "]";
}
