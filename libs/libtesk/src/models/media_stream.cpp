/*
 * Keeps the state of one announced stream, of which the active flag and the owner pointer can
 * change after construction. A new flag is stored, logged and then signalled. The owner is a plain
 * pointer, set to null on the owner's destroyed signal, so users of owner() must expect null. Log
 * lines and the stream printer pass the URL through printableStreamUrl first.
 */
#include "models/media_stream.h"

#include "flog/flog.h"
#include "models/user.h"
#include "types/qml_module.h"

#include <QtQml>

#include <sstream>

MediaStream::MediaStream(User* owner, MediaStreamInfo info, QObject* parent)
    : QObject(parent)
    , owner_(owner)
    , id_(std::move(info.id))
    , url_(std::move(info.url))
    , dir_(info.dir)
    , type_(info.type)
    , active_(info.active)
{
    // With this stream as the receiver, Qt drops the connection if the stream goes first.
    if (owner_)
        connect(owner_, &QObject::destroyed, this, &MediaStream::ownerDestroyed);
    FLOG_DEBUG << "media stream created" << flog::make_field("obj", this) << flog::make_field("owner", owner_)
               << flog::make_field("url", printableStreamUrl(url_, type_)) << flog::make_field("type", type_)
               << flog::make_field("dir", dir_) << flog::make_field("active", active_);
}

MediaStream::~MediaStream()
{
    FLOG_DEBUG << "media stream destroyed" << flog::make_field("obj", this) << flog::make_field("owner", owner_)
               << flog::make_field("url", printableStreamUrl(url_, type_)) << flog::make_field("type", type_)
               << flog::make_field("dir", dir_) << flog::make_field("active", active_);
}

void MediaStream::setActive(bool active)
{
    // Repeating the current value, such as true on an active stream, neither logs nor signals.
    if (active == active_)
        return;
    active_ = active;
    FLOG_DEBUG << "media stream active changed" << flog::make_field("obj", this) << flog::make_field("owner", owner_)
               << flog::make_field("url", printableStreamUrl(url_, type_)) << flog::make_field("type", type_)
               << flog::make_field("dir", dir_) << flog::make_field("active", active_);
    // Sent after the store, so a handler that reads active() sees the new value.
    emit activeChanged(active_);
}

void MediaStream::ownerDestroyed()
{
    // The User part is already destroyed when this runs: the pointer may be cleared here but not
    // used.
    owner_ = nullptr;
}

void MediaStream::registerType()
{
    qRegisterMetaType<const MediaStream*>("const MediaStream*");
    qmlRegisterUncreatableType<MediaStream>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "MediaStream", QString::fromLatin1(qml_reason::createdByCppOnly));
}

std::ostream& operator<<(std::ostream& os, const MediaStream& stream)
{
    return os << "MediaStream[" << stream.id() << ",url=" << printableStreamUrl(stream.url(), stream.type())
              << ",type=" << stream.type() << ",dir=" << stream.dir() << ",actv=" << (stream.active() ? 1 : 0) << "]";
}

namespace flog {
field make_field(std::string name, const MediaStream* stream)
{
    if (!stream)
        return field(std::move(name), "MediaStream[nullptr]", true);
    std::ostringstream s;
    s << *stream;
    return field(std::move(name), s.str(), true);
}
} // namespace flog
