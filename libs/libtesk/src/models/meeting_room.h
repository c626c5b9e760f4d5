#pragma once

#include "flog/field.h"
#include "types/meeting_room_info.h"

#include <QObject>
#include <QString>

#include <ostream>

// One room of the service's room list. Created by the room model without a
// QObject parent, owned by the native side, released with deleteLater.
class MeetingRoom : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

public:
    explicit MeetingRoom(MeetingRoomInfo info);

    QString id() const { return id_; }
    QString hostname() const { return hostname_; }
    QString name() const { return name_; }

    // Name first, then host; the id is the room's identity and is not compared.
    void update(const MeetingRoomInfo& info);

    static void registerType();

signals:
    void hostnameChanged(QString hostname);
    void nameChanged(QString name);

private slots:
    void onNameChanged();
    void onHostnameChanged();

private:
    QString id_;
    QString hostname_;
    QString name_;
};

// MeetingRoom[id=<id>, name=<name>, hostname=<host>]
std::ostream& operator<<(std::ostream& os, const MeetingRoom& room);

namespace flog {
// Room fields print "MeetingRoom[nullptr]" for a null room.
field make_field(std::string name, const MeetingRoom* room);
inline field make_field(std::string name, MeetingRoom* room)
{
    return make_field(std::move(name), static_cast<const MeetingRoom*>(room));
}
} // namespace flog
