#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <ostream>
#include <string>
#include <utility>

// Kind of an announced media stream. A 32-bit int underneath, so that any
// number read from the wire stays representable and prints as "Unknown".
enum class StreamType : int {
    Invalid = 0,
    VideoFace = 1,
    VideoScreen = 2,
    Audio = 3,
};

// Upstream: the local user sends it; Downstream: the client receives it.
enum class StreamDir : int {
    Upstream = 0,
    Downstream = 1,
};
Q_DECLARE_METATYPE(StreamType)
Q_DECLARE_METATYPE(StreamDir)

// "Invalid", "VideoFace", "VideoScreen", "Audio"; any other value "Unknown".
std::ostream& operator<<(std::ostream& os, StreamType type);
// "Upstream", "Downstream"; any other value "Unknown".
std::ostream& operator<<(std::ostream& os, StreamDir dir);

// One media stream that the meeting service announced for a participant.
struct MediaStreamInfo {
    MediaStreamInfo() = default;
    MediaStreamInfo(QString id, QUrl url, StreamType type, StreamDir dir, bool active)
        : id(std::move(id))
        , url(std::move(url))
        , type(type)
        , dir(dir)
        , active(active)
    {
    }

    QString id;
    QUrl url;
    StreamType type = StreamType::Invalid;
    StreamDir dir = StreamDir::Downstream;
    bool active = false;

    bool operator==(const MediaStreamInfo& o) const;
    bool operator!=(const MediaStreamInfo& o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(MediaStreamInfo)
Q_DECLARE_METATYPE(QList<MediaStreamInfo>)

// The path of an audio stream's URL is the voice server password, so the
// printed form of such a URL never carries it. Every printer of a stream goes
// through here; video URLs print whole (their path is the relay stream id,
// which the logs need).
std::string printableStreamUrl(const QUrl& url, StreamType type);

// MediaStreamInfo[<id>,url=<url>,type=<Type>,dir=<Dir>,actv=<1|0>]
std::ostream& operator<<(std::ostream& os, const MediaStreamInfo& info);
