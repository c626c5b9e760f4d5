#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <ostream>

// One sub-room of a room as the event stream describes it.
struct SubroomInfo {
    QString id;
    QString name;
    // Participant id of the owner.
    QString ownerId;
    // Participants allowed to join; empty means everybody.
    QStringList allowedUserIds;

    bool operator==(const SubroomInfo& o) const
    {
        return id == o.id && name == o.name && ownerId == o.ownerId && allowedUserIds == o.allowedUserIds;
    }
    bool operator!=(const SubroomInfo& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(SubroomInfo)

// SubroomInfo[id=<id>,name=<name>,owner=<id>,allowed=<n>]
std::ostream& operator<<(std::ostream& os, const SubroomInfo& info);
