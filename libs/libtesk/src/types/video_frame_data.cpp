/*
 * Converts encoded video frames between the client's value type and the relay's protobuf message.
 * A picture size is held either as a size code in blkId or as explicit pixels in frameSize, and a
 * code other than 0 takes precedence. Reading a message copies its numbers without judging the
 * size, so a receiver calls frameSizeAcceptable() before decoding; that check works on what
 * resolvedFrameSize() makes of the two forms.
 */
#include "types/video_frame_data.h"

#include "flog/flog.h"
#include "types/meta_types.h"

#include "marlix/marlixVideoFrame.pb.h"

#include <limits>

namespace {

// The relay's unsigned fields land in ints; anything above INT_MAX saturates
// rather than turning negative, so a hostile value stays out of range.
int fromWire(std::uint32_t value)
{
    // The comparison is done unsigned, before the cast: 4294967295 becomes 2147483647, not -1.
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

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
    // 640x480 gives code 10, since 640 / 64 = 10 and 10 * 48 = 480. 1280x720 gives 20, but 20 * 48
    // = 960, so it stays explicit with blkId 0.
    if (w >= 64 && w % 64 == 0 && h == (w / 64) * 48) {
        blkId = w / 64;
        // The parameter hides the member of the same name, hence this->. The zeros leave the code
        // as the only source of the size.
        this->frameSize = QSize(0, 0);
    }
}

QSize VideoFrameData::resolvedFrameSize() const
{
    if (blkId == 0)
        return frameSize;
    // Must come before the multiplication: a code read from the wire can be as large as INT_MAX,
    // and 64 times that overflows an int.
    if (blkId < 0 || blkId > maxBlkId)
        return QSize(-1, -1);
    return QSize(64 * blkId, 48 * blkId);
}

bool VideoFrameData::frameSizeAcceptable() const
{
    // A code out of range resolves to (-1, -1) and so fails the lower limits here, with no
    // separate test.
    const QSize size = resolvedFrameSize();
    return size.width() >= 1 && size.width() <= maxFrameWidth && size.height() >= 1 && size.height() <= maxFrameHeight;
}

VideoFrameData VideoFrameData::fromVideoFrame(const marlix::VideoFrame& frame)
{
    VideoFrameData value;
    // Copies the bytes, so the value does not depend on the message's lifetime.
    value.data = QByteArray(frame.videodata().data(), static_cast<int>(frame.videodata().size()));
    value.bitrate = fromWire(frame.bitrate());
    switch (frame.codec()) {
    case marlix::THEORA:
        value.codec = VideoCodec::Theora;
        break;
    case marlix::VP8:
        value.codec = VideoCodec::VP8;
        break;
    default:
        value.codec = VideoCodec::Unknown;
        break;
    }
    value.frameNumber = fromWire(frame.framenumber());
    value.frameSize = QSize(fromWire(frame.framewidth()), fromWire(frame.frameheight()));
    value.blkId = fromWire(frame.blkid());
    value.keyframe = (frame.flags() & marlix::KEYFRAME) != 0;
    value.debug = (frame.flags() & marlix::DEBUG_FLAG) != 0;
    return value;
}

void VideoFrameData::toVideoFrame(marlix::VideoFrame& frame) const
{
    frame.set_framenumber(static_cast<std::uint32_t>(frameNumber));
    frame.set_blkid(static_cast<std::uint32_t>(blkId));
    switch (codec) {
    case VideoCodec::Theora:
        frame.set_codec(marlix::THEORA);
        break;
    case VideoCodec::VP8:
        frame.set_codec(marlix::VP8);
        break;
    // The message is given only Theora and VP8 as codecs; VP9, VP10 and Unknown leave as INVALID,
    // which fromVideoFrame() reads back as Unknown.
    default:
        frame.set_codec(marlix::INVALID);
        break;
    }
    frame.set_videodata(data.constData(), static_cast<std::size_t>(data.size()));
    frame.set_bitrate(static_cast<std::uint32_t>(bitrate));
    std::uint32_t flags = marlix::NOFLAGS;
    if (keyframe)
        flags |= marlix::KEYFRAME;
    if (debug)
        flags |= marlix::DEBUG_FLAG;
    frame.set_flags(flags);
    // An unset size is (-1, -1); without the clamp the cast would send 4294967295 for each side.
    frame.set_framewidth(static_cast<std::uint32_t>(std::max(0, frameSize.width())));
    frame.set_frameheight(static_cast<std::uint32_t>(std::max(0, frameSize.height())));
}

void VideoFrameData::registerType()
{
    registerMetaTypeOnce<VideoFrameData>("VideoFrameData");
}

std::ostream& operator<<(std::ostream& os, const VideoFrameData& frame)
{
    return os << "VideoFrameData[codec=" << frame.codec << ",size=" << frame.frameSize << ",blkId=" << frame.blkId
              << ",num=" << frame.frameNumber << ",bytes=" << frame.data.size() << ",key=" << frame.keyframe << "]";
}
