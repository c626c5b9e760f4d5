#pragma once

#include <QMetaType>
#include <QString>

#include <ostream>

// One participant update as the event stream delivers it. Built on the
// "userService" thread and copied to the main thread in queued signals.
struct UserInfo {
    bool self = false;
    bool fake = false;
    bool vip = false;
    bool admin = false;
    bool canPromote = false;
    bool canScreenshare = false;
    QString name;
    QString city;
    QString initials;
    // The lobby id when the participant is in no sub-room (the builder fills it in).
    QString subroomId;
    // A UserState::Enum; held as int so that a value from a newer service
    // stays representable and prints as "Unknown".
    int state = unknownState;

    // UserState::Unknown, named here so that this value type needs no model.
    static constexpr int unknownState = 8;

    bool operator==(const UserInfo& o) const;
    bool operator!=(const UserInfo& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(UserInfo)

// UserInfo[name=<name>,flags=<apvsf>,state=<State>,subroom=<id>]
std::ostream& operator<<(std::ostream& os, const UserInfo& info);
