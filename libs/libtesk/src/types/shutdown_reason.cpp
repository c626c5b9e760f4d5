/*
 * Turns a close reason into its fixed text for streams.
 */
#include "types/shutdown_reason.h"

std::ostream& operator<<(std::ostream& os, ShutdownReason reason)
{
    switch (reason) {
    case ShutdownReason::None:
        return os << "None";
    case ShutdownReason::Quitting:
        return os << "Quitting";
    case ShutdownReason::Updating:
        return os << "Updating";
    case ShutdownReason::ChangingRoom:
        return os << "ChangingRoom";
    }
    // Reached by a number cast to the enum that has no enumerator, such as 7; the switch has no
    // default, so compilers can warn about a missing case.
    return os << "unknown reason";
}
