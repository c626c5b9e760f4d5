/*
 * Carries an encoded frame with its metadata, storing a size of the 4:3 ladder as one small number
 * that resolvedFrameSize turns back into pixels.
 */
#include "video/video_frame_data.h"

#include "qml/meta_type_registration.h"

VideoFrameData::VideoFrameData(
    VideoCodec::Type codec, bool keyframe, QSize frameSize, int bitrate, int frameNumber, QByteArray data)
    : data(std::move(data))
    , bitrate(bitrate)
    , codec(codec)
    , frameNumber(frameNumber)
    , frameSize(frameSize)
    , keyframe(keyframe)
{
    // Sizes of the 4:3 ladder 64c x 48c travel as the code c alone.
    const int w = frameSize.width();
    const int h = frameSize.height();
    // 640x480 gives blkId 10 and a zero frameSize; 1280x720 keeps its size, as 20 * 48 is 960, not
    // 720.
    if (w >= 64 && w % 64 == 0 && h == (w / 64) * 48) {
        blkId = w / 64;
        this->frameSize = QSize(0, 0);
    }
}

QSize VideoFrameData::resolvedFrameSize() const
{
    return blkId != 0 ? QSize(64 * blkId, 48 * blkId) : frameSize;
}

void VideoFrameData::registerType()
{
    registerMetaTypeOnce<VideoFrameData>("VideoFrameData");
}
