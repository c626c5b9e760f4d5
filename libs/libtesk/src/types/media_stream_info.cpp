#include "types/media_stream_info.h"

#include "utils/qt_printers.h"

#include <sstream>

std::ostream& operator<<(std::ostream& os, StreamType type)
{
    switch (type) {
    case StreamType::Invalid:
        return os << "Invalid";
    case StreamType::VideoFace:
        return os << "VideoFace";
    case StreamType::VideoScreen:
        return os << "VideoScreen";
    case StreamType::Audio:
        return os << "Audio";
    }
    return os << "Unknown";
}

std::ostream& operator<<(std::ostream& os, StreamDir dir)
{
    switch (dir) {
    case StreamDir::Upstream:
        return os << "Upstream";
    case StreamDir::Downstream:
        return os << "Downstream";
    }
    return os << "Unknown";
}

bool MediaStreamInfo::operator==(const MediaStreamInfo& o) const
{
    return id == o.id && url == o.url && type == o.type && dir == o.dir && active == o.active;
}

std::string printableStreamUrl(const QUrl& url, StreamType type)
{
    std::ostringstream s;
    if (type != StreamType::Audio || !url.isValid() || url.path().isEmpty()) {
        s << url;
        return s.str();
    }
    // Scheme, host and port stay: they tell which voice server was meant. Not
    // a character of the password is shown; it is short enough that a few
    // would give much of it away.
    QUrl masked(url);
    masked.setPath(QStringLiteral("/***"));
    masked.setQuery(QString());
    masked.setFragment(QString());
    masked.setUserInfo(QString());
    s << masked;
    return s.str();
}

std::ostream& operator<<(std::ostream& os, const MediaStreamInfo& info)
{
    return os << "MediaStreamInfo[" << info.id << ",url=" << printableStreamUrl(info.url, info.type)
              << ",type=" << info.type << ",dir=" << info.dir << ",actv=" << (info.active ? 1 : 0) << "]";
}
