#pragma once

#include <QMetaType>

#include <ostream>

// A participant permission that the interface may ask the meeting service to
// change. Crosses from the participant model to the service thread in queued
// signals, so it is a registered metatype held as a 32-bit int.
enum class UserPermissionType : int {
    Vip = 0,
    Screenshare = 1,
};
Q_DECLARE_METATYPE(UserPermissionType)

// "Vip", "Screenshare", any other value "unknown UserPermissionType".
std::ostream& operator<<(std::ostream& os, UserPermissionType type);
