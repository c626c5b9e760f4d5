#pragma once

#include <QObject>

#include <ostream>

// The participant states the interface tells apart. A QObject only so that QML
// can compare `User.state` with `UserState.Connected` and the other keys.
class UserState : public QObject {
    Q_OBJECT
public:
    enum Enum : int {
        Connected = 0,
        TimedOut = 1,
        LeftRoom = 2,
        Quit = 3,
        Kicked = 4,
        UserError = 5,
        Updating = 6,
        SystemError = 7,
        Unknown = 8,
    };
    Q_ENUM(Enum)

    // The service speaks 0 to 7 with the same meaning; anything newer is a
    // state this client cannot tell apart, hence Unknown.
    static int fromWire(int wireState)
    {
        return wireState >= Connected && wireState <= SystemError ? wireState : Unknown;
    }

    // The key of a state; every other value (Unknown included) gives "Unknown".
    static const char* name(int state);

    static void registerType();

private:
    UserState() = default;
};

// Streams a state held as int by its key; wrap the int so it is not taken for a number.
struct UserStateName {
    int state;
};
std::ostream& operator<<(std::ostream& os, UserStateName s);
