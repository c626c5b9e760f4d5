/*
 * Turns a permission type into its fixed text for streams, with a fallback after the switch for
 * numbers that match no enumerator.
 */
#include "types/user_permission_type.h"

std::ostream& operator<<(std::ostream& os, UserPermissionType type)
{
    switch (type) {
    case UserPermissionType::Vip:
        return os << "Vip";
    case UserPermissionType::Screenshare:
        return os << "Screenshare";
    }
    return os << "unknown UserPermissionType";
}
