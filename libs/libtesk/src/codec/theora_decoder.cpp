/*
 * Turns Theora packets that arrive without stream headers into pictures. decodeFrame drops what
 * cannot be decoded yet, has recreateTheoraDecoderCtx build a context when there is none, the size
 * changed or the frame numbers fell back, then feeds the packet in and makes a picture of the
 * decoded planes. The context, its size and the last frame number carry over between calls, so
 * frames must come in the order they were sent. A dropped frame and a logged failure both give an
 * empty picture.
 */
#include "codec/theora_decoder.h"

#include "codec/codec_failure.h"
#include "codec/theora_encoder.h"
#include "utils/qt_extra_printers.h"
#include "utils/time_text.h"
#include "video/video_data_converter.h"

namespace {

const QSize maxFrameSize(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);

// What th_decode_headerin fills, released on every way out.
struct HeaderState {
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    HeaderState()
    {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~HeaderState()
    {
        // setup is still null when reading the headers broke off early, which th_setup_free
        // accepts. The decoder context does not need it once th_decode_alloc has returned.
        th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
};

} // namespace

TheoraDec::TheoraDec(QObject* parent)
    : DecoderBase(parent)
{
}

TheoraDec::~TheoraDec()
{
    freeContext();
}

void TheoraDec::setClock(flog::flood_guard::clock_fn clock)
{
    // The guard is replaced whole, so what it had counted until now is forgotten.
    rebuilds_ = flog::flood_guard(rebuildBurst, rebuildsPerSecond, std::move(clock));
}

void TheoraDec::freeContext()
{
    if (decoderContext_)
        th_decode_free(decoderContext_);
    // Cleared so that a rebuild that throws leaves no dangling pointer to the destructor, and
    // decodeFrame sees that it needs a new context.
    decoderContext_ = nullptr;
}

void TheoraDec::recreateTheoraDecoderCtx(QSize frameSize, int bitrate)
{
    freeContext();
    HeaderState state;
    // No picture goes through this encoder; only its headers are wanted.
    TheoraEnc local(bitrate);
    local.configure(frameSize, bitrate);
    int index = 0;
    for (const QByteArray& header : local.headers()) {
        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(header.constData()));
        op.bytes = header.size();
        // libtheora takes the info header only from a packet marked as the first of its stream;
        // the mark does not matter for the headers after it.
        op.b_o_s = 1;
        const int ret = th_decode_headerin(&state.info, &state.comment, &state.setup, &op);
        if (ret < 0)
            throw FLOG_EXCEPTION("theora decoder headers are broken") << flog::make_field("headerRet",
                ret) << flog::make_field("headerIndex", index) << flog::make_field("headerSize", header.size());
        ++index;
    }
    // The loop catches a header that is bad, this check one that is absent: setup is filled only
    // by the setup header.
    if (!state.setup)
        throw FLOG_EXCEPTION("theora decoder headers are broken (setup info is null)");
    const QSize theoraSize(int(state.info.frame_width), int(state.info.frame_height));
    if (theoraSize.width() > maxFrameSize.width() || theoraSize.height() > maxFrameSize.height())
        throw FLOG_EXCEPTION("received frame size is larger than max allowed")
            << flog::make_field("th_info_size", theoraSize) << flog::make_field("max", maxFrameSize);
    if (theoraSize != frameSize)
        throw FLOG_EXCEPTION("theora headers indicate frame size is different from reported size in VideoFrameData")
            << flog::make_field("theoraSize", theoraSize) << flog::make_field("frameSize", frameSize);
    decoderContext_ = th_decode_alloc(&state.info, state.setup);
    frameSize_ = frameSize;
    bitrate_ = bitrate;
    ++contextBuilds_;
    int recordsDropped = 0;
    // Below the logger's level a record must not use up the stream's share.
    if (flog::global().acceptsLevel(flog::level::debug) && admitRecord(recordsDropped))
        FLOG_DEBUG << "theora decoder context created" << flog::make_field("obj", *this)
                   << flog::make_field("recordsDropped", recordsDropped);
}

QVideoFrame TheoraDec::decodeFrame(const VideoFrameData& videoData)
{
    try {
        if (!gotKeyframe_ && !videoData.keyframe)
            return {};
        // A peer's size is checked before anything is made for it.
        if (!videoData.frameSizeAcceptable())
            throw FLOG_EXCEPTION("max allowed frame size exceeded on theora decoder") << flog::make_field(
                "frameSize", videoData.resolvedFrameSize()) << flog::make_field("max", maxFrameSize);
        const QSize size = videoData.resolvedFrameSize();
        // The budget only reaches the info header's bitrate, which decoding
        // never reads: a new context for it would cost a local encoder and
        // drop the reference pictures every later delta frame predicts from.
        if (!decoderContext_ || size != frameSize_ || unsigned(videoData.frameNumber) < lastFrameNumber_) {
            // A delta frame cannot begin a stream, and the context it asks
            // for would be fed a picture it never saw.
            if (!videoData.keyframe || rebuilds_.check())
                return {};
            // Only a keyframe the guard admitted gets here. A delta frame returned before the
            // guard was asked, so it used up none of the rebuilds.
            recreateTheoraDecoderCtx(size, videoData.bitrate);
        }
        // Noted before decoding, so a frame that fails below counts too. After number 500, frames
        // 500 and 503 keep the context and frame 0 asks for a new one.
        lastFrameNumber_ = unsigned(videoData.frameNumber);

        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(videoData.data.constData()));
        op.bytes = videoData.data.size();
        const int ret = th_decode_packetin(decoderContext_, &op, nullptr);
        // The packet only repeats the last picture: no error, but nothing new to hand on.
        if (ret == TH_DUPFRAME)
            return {};
        if (ret != 0)
            throw FLOG_EXCEPTION("got error from theora th_decode_packetin") << flog::make_field("error", ret);
        th_ycbcr_buffer yuv;
        const int outRet = th_decode_ycbcr_out(decoderContext_, yuv);
        if (outRet != 0)
            throw FLOG_EXCEPTION("got error from theora th_decode_ycbcr_out") << flog::make_field("error", outRet);
        // Set only after a picture came out, so when the very first keyframe fails, the delta
        // frames after it are still dropped at the top.
        gotKeyframe_ = gotKeyframe_ || videoData.keyframe;
        const QSize decodedSize(yuv[0].width, yuv[0].height);
        if (decodedSize != frameSize_)
            throw FLOG_EXCEPTION("video data frame size and actually decoded frame size do not match!")
                << flog::make_field("decodedSize", decodedSize) << flog::make_field("videoDataFrameSize", frameSize_);
        // yuv points into the context's own buffers, which the next packet may overwrite, so the
        // picture is made now. The strides go along because a row's stride need not equal its
        // width.
        QVideoFrame picture = VideoDataConverter::videoFrameFromPlanes(pictureBuffers(), frameSize_, yuv[0].data,
            yuv[1].data, yuv[2].data, yuv[0].stride, yuv[1].stride, yuv[2].stride);
        picture.setMetaData(QStringLiteral("frameNum"), videoData.frameNumber);
        if (videoData.debug)
            picture.setMetaData(QStringLiteral("debug"), true);
        return picture;
    } catch (const flog::exception& e) {
        logDecodeFailure(*this, e);
    } catch (const std::exception& e) {
        logDecodeFailure(*this, e);
    }
    // After a decoding error the context stays and the next frame is fed to it. After a failed
    // rebuild there is none, and a later keyframe has to ask again.
    return {};
}

std::ostream& operator<<(std::ostream& os, const TheoraDec& dec)
{
    return os << "TheoraDec[ptr=" << static_cast<const void*>(&dec) << ",frameSize=" << dec.frameSize_
              << ",bitrate=" << dec.bitrate_ << "]";
}
