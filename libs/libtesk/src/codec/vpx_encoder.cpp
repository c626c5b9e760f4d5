/*
 * Encodes video frames to VP8 or VP9 through one libvpx instance. encodeFrame has the converter
 * fill the I420 planes, lets updateEncoder bring the picture wrapper, the bitrate and the instance
 * in line with the frame, then gathers the packets into one VideoFrameData. The setters only store
 * what the next frame picks up. An exception on the way is logged and drops wrapper and instance.
 */
#include "codec/vpx_encoder.h"

#include "codec/codec_failure.h"
#include "utils/qt_extra_printers.h"

#include <vpx/vp8cx.h>

#include <limits>

const QList<int> VpxEnc::forceKeyframeIntervals { 1200, 2400, 4000, 6000 };

std::vector<VpxControl> vpxEncoderControls(VideoCodec::Type codec)
{
    // libvpx's VP9 encoder refuses the VP8 noise control as
    // VPX_CODEC_INCAPABLE, so no VP9 encoder would ever start; it has its own.
    const VpxControl noise = codec == VideoCodec::VP9
        ? VpxControl { "VP9E_SET_NOISE_SENSITIVITY", VP9E_SET_NOISE_SENSITIVITY, 0 }
        : VpxControl { "VP8E_SET_NOISE_SENSITIVITY", VP8E_SET_NOISE_SENSITIVITY, 0 };
    return { { "VP8E_SET_CPUUSED", VP8E_SET_CPUUSED, 2 },
        { "VP8E_SET_STATIC_THRESHOLD", VP8E_SET_STATIC_THRESHOLD, 1000 }, noise };
}

void applyVpxControls(vpx_codec_ctx_t* ctx, const std::vector<VpxControl>& controls)
{
    for (const VpxControl& control : controls) {
        // The function behind the vpx_codec_control macro, which pastes the control's name into a
        // typed wrapper and so cannot take an id from a table.
        const vpx_codec_err_t res = vpx_codec_control_(ctx, control.id, control.value);
        if (res != VPX_CODEC_OK)
            throw FLOG_EXCEPTION("vpx_codec_control failed")
                << flog::make_field("flag", control.name) << flog::make_field("error", res);
    }
}

VpxEnc::VpxEnc(VideoCodec::Type codec, int bitratePerFrame, int timebaseDen, QObject* parent)
    : EncoderBase(parent, 3)
    , bitratePerFrame_(bitratePerFrame)
    , codec_(codec)
    , ctx_(std::make_unique<VpxCodecCtx>(false, codec))
    , forceKeyframeTimer_(new QTimer(this))
    , pendingKeyframeIntervals_(forceKeyframeIntervals)
{
    // Only the settings that last for the object's whole life are made here; createEncoder adds
    // the size and bitrate once a frame has brought the size.
    vpx_codec_enc_cfg_t& cfg = ctx_->cfg;
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = timebaseDen > 0 ? timebaseDen : defaultVpxTimebase;
    cfg.g_error_resilient = 0;
    cfg.g_pass = VPX_RC_ONE_PASS;
    cfg.g_threads = 1;
    // Keyframes come from our own schedule (every 128 frames and the forced
    // ones early in the stream), never from libvpx's placement.
    cfg.kf_mode = VPX_KF_DISABLED;
    // With no dropped frames and no lookahead (g_lag_in_frames below), a picture's packet comes
    // out of the call that took it in, so encodeFrame can label the data with its own counters.
    cfg.rc_dropframe_thresh = 0;
    cfg.rc_end_usage = VPX_CBR;
    cfg.g_lag_in_frames = 0;
    cfg.rc_min_quantizer = 4;
    cfg.rc_max_quantizer = 63;
    cfg.rc_overshoot_pct = 20;
    cfg.rc_undershoot_pct = 100;
    forceKeyframeTimer_->setSingleShot(true);
    connect(forceKeyframeTimer_, &QTimer::timeout, this, &VpxEnc::onForceKFTimer);
}

VideoFrameData VpxEnc::encodeFrame(const QVideoFrame& frame)
{
    try {
        // The chroma planes have half the width and height, and updateEncoder computes their
        // stride as w / 2, so an odd side would not divide.
        if (frame.width() % 2 != 0 || frame.height() % 2 != 0)
            throw FLOG_EXCEPTION("invalid frame size given to encode") << flog::make_field("frameSize", frame.size());
        converter_.update(frame, false);
        updateEncoder(frame.size());

        // A forced key waits until more than 10 frames separate it from the last one: after a key
        // at frame 128, a request at 130 stays set and is met at 139. The regular keys fall on 0,
        // 128, 256 and so on.
        const bool key = (forceKeyframe_ && frameCount_ - lastKeyframeCount_ > 10)
            || (ctx_->cfg.kf_mode == VPX_KF_DISABLED && frameCount_ % 128 == 0);
        const vpx_codec_err_t res
            = vpx_codec_encode(ctx_->codecContext, ctx_->image, pts_, 1, key ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME);
        // Counts submitted pictures, while frameCount_ counts those that gave data: libvpx needs a
        // rising pts even after a call without output.
        ++pts_;
        checkVpxResult(res, "vpx_codec_encode");

        data_.clear();
        bool isKey = false;
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(ctx_->codecContext, &iter)) {
            if (pkt->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            if (pkt->data.frame.sz > std::size_t(std::numeric_limits<int>::max()))
                throw FLOG_EXCEPTION("frame data size is too large") << flog::make_field(
                    "frameSize", frameSize_) << flog::make_field("size", static_cast<quint64>(pkt->data.frame.sz));
            // Copied, because the packet's buffer belongs to libvpx and lasts only until the next
            // call on the instance.
            data_.append(static_cast<const char*>(pkt->data.frame.buf), static_cast<int>(pkt->data.frame.sz));
            if (pkt->data.frame.flags & VPX_FRAME_IS_KEY)
                isKey = true;
        }
        if (isKey) {
            lastKeyframeCount_ = frameCount_;
            forceKeyframe_ = false;
        }
        // The forced keys help viewers who join in the first seconds; the
        // schedule runs once per encoder object.
        if (!keyframeScheduleStarted_) {
            keyframeScheduleStarted_ = true;
            forceKeyframeTimer_->start(pendingKeyframeIntervals_.takeFirst());
        }
        // frameCount_ stays as it is here, so the numbers sent have no gap and a key due at a
        // multiple of 128 is asked for again.
        if (data_.isEmpty())
            return {};
        return VideoFrameData(codec_, isKey, frameSize_, configuredBitrate_, static_cast<int>(frameCount_++), data_);
    } catch (const flog::exception& e) {
        logCodecFailure(*this, e);
    } catch (const std::exception& e) {
        logCodecFailure(*this, e);
    }
    // The next frame rebuilds the picture wrapper and the encoder, which
    // starts with a keyframe.
    ctx_->releaseImage();
    ctx_->releaseContext();
    return {};
}

void VpxEnc::setBitratePerFrame(int bitratePerFrame)
{
    bitratePerFrame_ = bitratePerFrame;
}

void VpxEnc::setForceKeyframe(bool force)
{
    forceKeyframe_ = force;
}

// The intervals add up, so keys are requested about 1.2, 3.6, 7.6 and 13.6 s after the first
// encoded frame. The emptied list ends the chain.
void VpxEnc::onForceKFTimer()
{
    forceKeyframe_ = true;
    if (!pendingKeyframeIntervals_.isEmpty())
        forceKeyframeTimer_->start(pendingKeyframeIntervals_.takeFirst());
}

void VpxEnc::updateEncoder(QSize size)
{
    const bool changed = size != frameSize_;
    if (changed) {
        FLOG_DEBUG << "changing encoder frame size" << flog::make_field("obj", *this)
                   << flog::make_field("old", frameSize_) << flog::make_field("new", size);
        frameSize_ = size;
    }
    if (changed || !ctx_->image) {
        // The converter reallocated on the size change: wrap its new array,
        // never the freed one.
        const int w = size.width();
        ctx_->createVpxImg(converter_.yPlane(), VPX_IMG_FMT_I420, size);
        ctx_->image->planes[VPX_PLANE_Y] = converter_.yPlane();
        ctx_->image->planes[VPX_PLANE_U] = converter_.uPlane();
        ctx_->image->planes[VPX_PLANE_V] = converter_.vPlane();
        ctx_->image->stride[VPX_PLANE_Y] = w;
        ctx_->image->stride[VPX_PLANE_U] = w / 2;
        ctx_->image->stride[VPX_PLANE_V] = w / 2;
        ctx_->releaseContext();
    }
    if (ctx_->codecContext && bitratePerFrame_ != configuredBitrate_) {
        // libvpx takes kbit/s: 100000 bits per frame at 5 fps give 500. The product is made in 64
        // bits before the division.
        ctx_->cfg.rc_target_bitrate = static_cast<unsigned>(qint64(bitratePerFrame_) * ctx_->cfg.g_timebase.den / 1000);
        const vpx_codec_err_t res = vpx_codec_enc_config_set(ctx_->codecContext, &ctx_->cfg);
        if (res != VPX_CODEC_OK)
            throw FLOG_EXCEPTION("vpx_codec_enc_config_set failed")
                << flog::make_field("bitrate", configuredBitrate_) << flog::make_field("newBitrate", bitratePerFrame_)
                << flog::make_field("code", res);
        // Recorded only once libvpx has accepted it. After a refusal encodeFrame drops the
        // instance, and createEncoder applies the new rate.
        configuredBitrate_ = bitratePerFrame_;
    }
    if (!ctx_->codecContext)
        createEncoder();
}

void VpxEnc::createEncoder()
{
    vpx_codec_enc_cfg_t& cfg = ctx_->cfg;
    cfg.g_w = static_cast<unsigned>(frameSize_.width());
    cfg.g_h = static_cast<unsigned>(frameSize_.height());
    cfg.rc_target_bitrate = static_cast<unsigned>(qint64(cfg.g_timebase.den) * bitratePerFrame_ / 1000);
    // After a rebuild at frame 500 the distance to 0 exceeds 10, so the first picture is forced to
    // be a key. Before frame 11 it does not, and the new instance's own first keyframe serves.
    forceKeyframe_ = true;
    lastKeyframeCount_ = 0;
    ctx_->initEncoder();
    pts_ = 0;
    applyVpxControls(ctx_->codecContext, vpxEncoderControls(codec_));
    configuredBitrate_ = bitratePerFrame_;
}

std::ostream& operator<<(std::ostream& os, const VpxEnc& enc)
{
    return os << "VpxEnc[ptr=" << static_cast<const void*>(&enc) << ",codec=" << enc.codec_
              << ",frameSize=" << enc.frameSize_ << ",bitrate=" << enc.configuredBitrate_ << "]";
}
