// A downstream's media path: the bytes a relay sends, read with the stream's
// framing, each video frame turned into frame data and decoded as the decoder
// object does (a new decoder whenever the codec changes), on this thread.
// Invariants: a picture is a YUV420P picture of the size the decoder agreed
// to, within the largest we accept, and every byte of it can be read.
#include "codec/theora_decoder.h"
#include "codec/vpx_decoder.h"
#include "types/video_frame_data.h"
#include "wire/frame_cursor.h"
#include "wire/protobuf_log.h"

#include "marlix/marlixMain.pb.h"

#include <QByteArray>
#include <QVideoFrame>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void checkPicture(const QVideoFrame& picture)
{
    const QSize size = picture.size();
    check(picture.pixelFormat() == QVideoFrame::Format_YUV420P, "picture is not YUV420P");
    check(size.width() > 0 && size.height() > 0, "picture without an area");
    check(size.width() <= VideoFrameData::maxFrameWidth && size.height() <= VideoFrameData::maxFrameHeight,
        "picture above the largest we accept");
    QVideoFrame mapped(picture);
    check(mapped.map(QAbstractVideoBuffer::ReadOnly), "picture cannot be mapped");
    const qint64 needed = qint64(size.width()) * size.height() * 3 / 2;
    check(mapped.mappedBytes() >= needed, "picture smaller than its planes");
    // Reading both ends lets the address sanitizer see a short buffer.
    volatile uchar sink = mapped.bits()[0];
    sink = mapped.bits()[needed - 1];
    (void)sink;
    mapped.unmap();
}

std::unique_ptr<DecoderBase> decoderFor(VideoCodec::Type codec)
{
    if (codec == VideoCodec::Theora)
        return std::make_unique<TheoraDec>();
    if (codec == VideoCodec::VP8 || codec == VideoCodec::VP9 || codec == VideoCodec::VP10)
        return std::make_unique<VpxDec>();
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        utils::installProtobufLogHandler();
        return true;
    }();
    (void)quiet;

    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<int>(size));
    utils::FrameCursor cursor(buffer);
    marlix::MarlixMsgFromServer msg;
    std::unique_ptr<DecoderBase> decoder;
    VideoCodec::Type codec = VideoCodec::Unknown;
    try {
        while (cursor.extractProtobufMsg(msg)) {
            if (!msg.has_videoframe())
                continue;
            const VideoFrameData frame = VideoFrameData::fromVideoFrame(msg.videoframe());
            if (frame.codec != codec) {
                codec = frame.codec;
                decoder = decoderFor(codec);
            }
            if (!decoder)
                continue;
            const QVideoFrame picture = decoder->decodeFrame(frame);
            if (picture.isValid())
                checkPicture(picture);
        }
    } catch (const std::runtime_error&) {
        // A broken frame ends the connection; flog::exception is one too.
    }
    return 0;
}
