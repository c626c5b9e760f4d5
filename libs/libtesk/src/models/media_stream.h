#pragma once

#include "flog/field.h"
#include "types/media_stream_info.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <ostream>

class User;

// One media stream a participant announced. Owned by its User (no QObject
// parent, released with deleteLater, never by the QML engine). Id, URL, type
// and direction are fixed for the stream's life: a relay connection made for
// the first URL stays in use while the id lives.
// Lives on the main thread.
class MediaStream : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(StreamType type READ type CONSTANT)
    Q_PROPERTY(StreamDir dir READ dir CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    MediaStream(User* owner, MediaStreamInfo info, QObject* parent = nullptr);
    ~MediaStream() override;

    User* owner() const { return owner_; }
    QString id() const { return id_; }
    QUrl url() const { return url_; }
    StreamDir dir() const { return dir_; }
    StreamType type() const { return type_; }
    bool active() const { return active_; }

    void setActive(bool active);

    static void registerType();

signals:
    void activeChanged(bool active);

public slots:
    void ownerDestroyed();

private:
    User* owner_;
    QString id_;
    QUrl url_;
    StreamDir dir_;
    StreamType type_;
    bool active_;
};

// Participants announce added and removed streams as const pointers.
Q_DECLARE_METATYPE(const MediaStream*)

// MediaStream[<id>,url=<url>,type=<Type>,dir=<Dir>,actv=<1|0>], the path of an
// audio URL masked.
std::ostream& operator<<(std::ostream& os, const MediaStream& stream);

namespace flog {
// Stream fields print "MediaStream[nullptr]" for a null stream.
field make_field(std::string name, const MediaStream* stream);
inline field make_field(std::string name, MediaStream* stream)
{
    return make_field(std::move(name), static_cast<const MediaStream*>(stream));
}
} // namespace flog
