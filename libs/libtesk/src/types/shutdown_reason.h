#pragma once

#include <QMetaType>

#include <ostream>

// Why the participant event stream closes; sent to the service as the close
// reason. Scoped, because X11 headers define a macro `None`: keep those headers
// out of any file that names `ShutdownReason::None`.
enum class ShutdownReason : int {
    None = 0,
    Quitting = 1,
    Updating = 2,
    ChangingRoom = 3,
};
Q_DECLARE_METATYPE(ShutdownReason)

// "None", "Quitting", "Updating", "ChangingRoom", any other value "unknown reason".
std::ostream& operator<<(std::ostream& os, ShutdownReason reason);
