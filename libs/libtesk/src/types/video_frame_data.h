#pragma once

#include "types/video_codec.h"

#include <QByteArray>
#include <QMetaType>
#include <QSize>

#include <ostream>

namespace marlix {
class VideoFrame;
}

// One encoded video frame; crosses threads by value in queued signals. Values
// read from the relay carry whatever the peer sent, so their sizes are only
// trusted after frameSizeAcceptable().
class VideoFrameData {
public:
    // The largest picture a peer may make us decode: 3840x2400, which is also
    // size code 50 (48 * 50 = 2400).
    static constexpr int maxFrameWidth = 3840;
    static constexpr int maxFrameHeight = 2400;
    static constexpr int maxBlkId = 50;

    VideoFrameData() = default;
    VideoFrameData(
        VideoCodec::Type codec, bool keyframe, QSize frameSize, int bitrate, int frameNumber, QByteArray data);

    // The size in pixels, whether carried as a size code or explicitly; (-1, -1)
    // for a size code out of range, so that no caller multiplies a peer's number.
    QSize resolvedFrameSize() const;
    // Whether the resolved size is a picture we agree to decode.
    bool frameSizeAcceptable() const;

    static VideoFrameData fromVideoFrame(const marlix::VideoFrame& frame);
    void toVideoFrame(marlix::VideoFrame& frame) const;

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

// VideoFrameData[codec=..,size=..,blkId=..,num=..,bytes=..,key=..]
std::ostream& operator<<(std::ostream& os, const VideoFrameData& frame);
