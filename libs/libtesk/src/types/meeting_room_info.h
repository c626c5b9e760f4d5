/*
 * Holds one room as a plain value that is copied freely and compared field by field, so two rooms
 * are equal only when id, host name and name all match.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <ostream>
#include <utility>

// One room of the service's room list.
struct MeetingRoomInfo {
    MeetingRoomInfo() = default;
    MeetingRoomInfo(QString id, QString hostname, QString name)
        : id(std::move(id))
        , hostname(std::move(hostname))
        , name(std::move(name))
    {
    }

    QString id;
    QString hostname;
    QString name;

    bool operator==(const MeetingRoomInfo& o) const { return id == o.id && hostname == o.hostname && name == o.name; }
    bool operator!=(const MeetingRoomInfo& o) const { return !(*this == o); }
};
// Makes the type usable in QVariant; queued signals also need the runtime registration by name in
// registerSharedMetaTypes().
Q_DECLARE_METATYPE(MeetingRoomInfo)
Q_DECLARE_METATYPE(QList<MeetingRoomInfo>)

// MeetingRoomInfo[id=<id>,name=<name>,hostname=<host>]
std::ostream& operator<<(std::ostream& os, const MeetingRoomInfo& info);
