#include "codec/vpx_decoder.h"

#include "codec/codec_failure.h"
#include "video/video_data_converter.h"

VpxDec::VpxDec(QObject* parent)
    : DecoderBase(parent)
{
}

QVideoFrame VpxDec::decodeFrame(const VideoFrameData& videoData)
{
    try {
        if (!ctx_ || videoData.codec != codec_) {
            ctx_.reset();
            codec_ = videoData.codec;
            gotKeyframe_ = false;
            auto ctx = std::make_unique<VpxCodecCtx>(true, videoData.codec);
            ctx->initDecoder();
            ctx_ = std::move(ctx);
        }
        gotKeyframe_ = gotKeyframe_ || videoData.keyframe;
        if (!gotKeyframe_)
            return {};
        // An empty frame is no new picture; libvpx would call it an invalid
        // parameter and the reset would cost every picture up to the next key.
        if (videoData.data.isEmpty())
            return {};
        const auto* bytes = reinterpret_cast<const uint8_t*>(videoData.data.constData());
        const auto size = static_cast<unsigned>(videoData.data.size());
        // A keyframe declares the picture size (up to 16383 square): refuse what
        // we would never show before libvpx allocates its reference frames.
        vpx_codec_stream_info_t info {};
        info.sz = sizeof(info);
        if (vpx_codec_peek_stream_info(ctx_->iface, bytes, size, &info) == VPX_CODEC_OK && info.is_kf
            && (info.w > unsigned(VideoFrameData::maxFrameWidth) || info.h > unsigned(VideoFrameData::maxFrameHeight)))
            throw FLOG_EXCEPTION("max allowed frame size exceeded on vpx decoder")
                << flog::make_field("frameSize", QSize(int(info.w), int(info.h)))
                << flog::make_field("max", QSize(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight));
        const vpx_codec_err_t res = vpx_codec_decode(ctx_->codecContext, bytes, size, nullptr, 0);
        if (res != VPX_CODEC_OK)
            throw FLOG_EXCEPTION("vpx_codec_decode failed")
                << flog::make_field("dataSize", videoData.data.size()) << flog::make_field("codec", codec_)
                << flog::make_field("code", res);
        vpx_codec_iter_t iter = nullptr;
        const vpx_image_t* img = vpx_codec_get_frame(ctx_->codecContext, &iter);
        if (!img)
            return {};
        // VP9 profiles 1-3 decode to 4:2:2, 4:4:4 or high bit depth pictures.
        if (img->fmt != VPX_IMG_FMT_I420)
            throw FLOG_EXCEPTION("unsupported decoded image format") << flog::make_field("fmt", int(img->fmt));
        return VideoDataConverter::videoFrameFromPlanes(pictureBuffers(), QSize(int(img->d_w), int(img->d_h)),
            img->planes[VPX_PLANE_Y], img->planes[VPX_PLANE_U], img->planes[VPX_PLANE_V], img->stride[VPX_PLANE_Y],
            img->stride[VPX_PLANE_U], img->stride[VPX_PLANE_V]);
    } catch (const flog::exception& e) {
        logDecodeFailure(*this, e);
    } catch (const std::exception& e) {
        logDecodeFailure(*this, e);
    }
    ctx_.reset();
    return {};
}

std::ostream& operator<<(std::ostream& os, const VpxDec& dec)
{
    return os << "VpxDec[ptr=" << static_cast<const void*>(&dec) << ",codec=" << dec.codec_ << "]";
}
