#pragma once

#include "video/video_codec.h"

#include <QByteArray>
#include <QMetaType>
#include <QSize>

// One encoded video frame; crosses threads by value in queued signals.
class VideoFrameData {
public:
    VideoFrameData() = default;
    VideoFrameData(
        VideoCodec::Type codec, bool keyframe, QSize frameSize, int bitrate, int frameNumber, QByteArray data);

    // The size in pixels, whether carried as a size code or explicitly.
    QSize resolvedFrameSize() const;

    static void registerType();

    QByteArray data;
    int bitrate = 0;
    VideoCodec::Type codec = VideoCodec::Unknown;
    int frameNumber = 0;
    QSize frameSize { -1, -1 };
    int blkId = 0;
    bool debug = false;
    bool keyframe = false;
};

Q_DECLARE_METATYPE(VideoFrameData)
