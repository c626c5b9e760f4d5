/*
 * Compares participant updates and prints them compactly for streams.
 */
#include "types/user_info.h"

#include "types/user_state.h"
#include "utils/qt_printers.h"

// The header repeats the number 8 to stay free of the model; this stops the build if the two
// constants drift apart.
static_assert(UserInfo::unknownState == UserState::Unknown, "a participant without a known state is Unknown");

// Covers every field: one left out would make two updates that differ only there compare equal.
bool UserInfo::operator==(const UserInfo& o) const
{
    return self == o.self && fake == o.fake && vip == o.vip && admin == o.admin && canPromote == o.canPromote
        && canScreenshare == o.canScreenshare && name == o.name && city == o.city && initials == o.initials
        && subroomId == o.subroomId && state == o.state;
}

std::ostream& operator<<(std::ostream& os, const UserInfo& info)
{
    // Each flag has a fixed place, so an admin who is the local user prints as "a--s-"; the final
    // '\0' ends the string for the stream.
    const char flags[] = { info.admin ? 'a' : '-', info.canPromote ? 'p' : '-', info.vip ? 'v' : '-',
        info.self ? 's' : '-', info.fake ? 'f' : '-', '\0' };
    return os << "UserInfo[name=" << info.name << ",flags=" << flags << ",state=" << UserStateName { info.state }
              << ",subroom=" << info.subroomId << "]";
}
