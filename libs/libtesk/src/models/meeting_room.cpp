/*
 * Holds one room's id, host and shown name, and takes later states of the room through update. A
 * field that differs is stored first and then signalled, and the room's own slots log the change.
 * Names pass through shownText on the way in, so the stored and printed name is the shown form.
 */
#include "models/meeting_room.h"

#include "flog/flog.h"
#include "types/qml_module.h"
#include "types/shown_text.h"

#include <QtQml>

#include <sstream>

MeetingRoom::MeetingRoom(MeetingRoomInfo info)
    : id_(std::move(info.id))
    , hostname_(std::move(info.hostname))
    , name_(shownText(info.name))
{
    FLOG_DEBUG << "new meeting room created" << flog::make_field("obj", this);
    connect(this, &MeetingRoom::nameChanged, this, &MeetingRoom::onNameChanged, Qt::DirectConnection);
    connect(this, &MeetingRoom::hostnameChanged, this, &MeetingRoom::onHostnameChanged, Qt::DirectConnection);
}

void MeetingRoom::update(const MeetingRoomInfo& info)
{
    // Compared in its shown form, as name_ is kept: a raw name that shownText alters would
    // otherwise count as changed on every update.
    const QString name = shownText(info.name);
    if (name != name_) {
        name_ = name;
        // When both fields differ, handlers run here while hostname() still gives the old host.
        emit nameChanged(name_);
    }
    if (info.hostname != hostname_) {
        hostname_ = info.hostname;
        emit hostnameChanged(hostname_);
    }
}

void MeetingRoom::onNameChanged()
{
    FLOG_DEBUG << "room name updated" << flog::make_field("obj", this);
}

void MeetingRoom::onHostnameChanged()
{
    FLOG_DEBUG << "room hostname updated" << flog::make_field("obj", this);
}

void MeetingRoom::registerType()
{
    qmlRegisterUncreatableType<MeetingRoom>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "MeetingRoom", QString::fromLatin1(qml_reason::providedByCppSide));
}

std::ostream& operator<<(std::ostream& os, const MeetingRoom& room)
{
    return os << "MeetingRoom[id=" << room.id() << ", name=" << room.name() << ", hostname=" << room.hostname() << "]";
}

namespace flog {
field make_field(std::string name, const MeetingRoom* room)
{
    if (!room)
        return field(std::move(name), "MeetingRoom[nullptr]", true);
    std::ostringstream s;
    s << *room;
    return field(std::move(name), s.str(), true);
}
} // namespace flog
