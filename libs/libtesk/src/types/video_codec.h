#pragma once

#include <QObject>

#include <ostream>

// Carries only the codec enumeration, so that QML can read VideoCodec.VP8.
class VideoCodec : public QObject {
    Q_OBJECT

public:
    enum Type { Theora = 0, VP8 = 1, VP9 = 2, VP10 = 3, Unknown = 4 };
    Q_ENUM(Type)

    static bool isValid(int codec) { return static_cast<unsigned>(codec) < 4; }
    static void registerType();
};

std::ostream& operator<<(std::ostream& os, VideoCodec::Type codec);
