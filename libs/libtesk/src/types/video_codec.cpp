/*
 * Exposes the codec enumeration to QML as a type that cannot be instantiated there, and prints
 * codecs by name.
 */
#include "types/video_codec.h"

#include "types/qml_module.h"

#include <QQmlEngine>

void VideoCodec::registerType()
{
    qmlRegisterUncreatableType<VideoCodec>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "VideoCodec", QString::fromLatin1(qml_reason::onlyEnum));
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
    // Serves the Unknown enumerator and also any number cast to the type without a matching one.
    default:
        return os << "Unknown";
    }
}
