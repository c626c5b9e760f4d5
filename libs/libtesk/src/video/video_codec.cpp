/*
 * Exposes the codec enum to QML and prints codec values as text.
 */
#include "video/video_codec.h"

#include <QQmlEngine>

void VideoCodec::registerType()
{
    // QML can read the enum values, but an attempt to create a VideoCodec fails with this message.
    qmlRegisterUncreatableType<VideoCodec>("zediva", 1, 0, "VideoCodec", QStringLiteral("only exposes an enum"));
}

std::ostream& operator<<(std::ostream& os, VideoCodec::Type codec)
{
    switch (codec) {
    case VideoCodec::Theora:
        return os << "Theora";
    case VideoCodec::VP8:
        return os << "VP8";
    case VideoCodec::VP9:
        return os << "VP9";
    case VideoCodec::VP10:
        return os << "VP10";
    // Takes VideoCodec::Unknown and any value outside the enum.
    default:
        return os << "Unknown";
    }
}
