/*
 * Turns participant states into text for logs and makes the state enum known to QML. The stream
 * operator goes through name(), so both give the same text.
 */
#include "models/user_state.h"

#include <QtQml>

const char* UserState::name(int state)
{
    switch (state) {
    case Connected:
        return "Connected";
    case TimedOut:
        return "TimedOut";
    case LeftRoom:
        return "LeftRoom";
    case Quit:
        return "Quit";
    case Kicked:
        return "Kicked";
    case UserError:
        return "UserError";
    case Updating:
        return "Updating";
    case SystemError:
        return "SystemError";
    // Takes a plain int, so values outside the enum can arrive and still get a printable text.
    default:
        return "Unknown";
    }
}

void UserState::registerType()
{
    qmlRegisterUncreatableType<UserState>("zediva", 1, 0, "UserState", QStringLiteral("Provided by the C++ side"));
}

std::ostream& operator<<(std::ostream& os, UserStateName s)
{
    return os << UserState::name(s.state);
}
