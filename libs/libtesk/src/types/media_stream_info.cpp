#include "types/media_stream_info.h"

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
    if (!url.isValid())
        return "invalid_url";
    if (type != StreamType::Audio || url.path().isEmpty())
        return url.toString().toStdString();
    // Keep scheme, host and port: they tell which voice server was meant.
    QUrl masked(url);
    masked.setPath(QStringLiteral("/***"));
    masked.setQuery(QString());
    masked.setFragment(QString());
    masked.setUserInfo(QString());
    return masked.toString().toStdString();
}

std::ostream& operator<<(std::ostream& os, const MediaStreamInfo& info)
{
    return os << "MediaStreamInfo[" << info.id.toStdString() << ",url=" << printableStreamUrl(info.url, info.type)
              << ",type=" << info.type << ",dir=" << info.dir << ",actv=" << (info.active ? 1 : 0) << "]";
}
