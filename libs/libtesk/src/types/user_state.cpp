/*
 * Gives participant states their printable keys and exposes the enumeration to QML; the stream
 * operator goes through the same name lookup.
 */
#include "types/user_state.h"

#include "types/qml_module.h"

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
    // Takes Unknown itself as well as numbers outside the enumeration, so the result is never
    // null.
    default:
        return "Unknown";
    }
}

void UserState::registerType()
{
    // QML can read the enum keys but not create the object; register before loading QML that
    // imports the module.
    qmlRegisterUncreatableType<UserState>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "UserState", QString::fromLatin1(qml_reason::providedByCppSide));
}

std::ostream& operator<<(std::ostream& os, UserStateName s)
{
    return os << UserState::name(s.state);
}
