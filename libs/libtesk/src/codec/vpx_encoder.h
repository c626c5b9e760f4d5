#pragma once

#include "codec/encoder_base.h"
#include "codec/vpx_common.h"
#include "video/video_data_converter.h"

#include <QList>
#include <QTimer>

#include <memory>
#include <ostream>
#include <vector>

// One vpx_codec_control call, by the name its record gives.
struct VpxControl {
    const char* name;
    int id;
    int value;
};

// The controls every new libvpx encoder of codec gets, in order.
std::vector<VpxControl> vpxEncoderControls(VideoCodec::Type codec);
// Throws "vpx_codec_control failed" with the control's name at the first refusal.
void applyVpxControls(vpx_codec_ctx_t* ctx, const std::vector<VpxControl>& controls);

// VP8/VP9 encoder on its "EncodingThread". libvpx is told the stream runs at
// 5 fps whatever the capture rate, so its per-frame budget is the bits per
// frame it is given. The libvpx instance is made with the first frame and
// again after a size change or a failure.
class VpxEnc : public EncoderBase {
    Q_OBJECT

public:
    static constexpr int defaultVpxTimebase = 5; // 1/5 s
    static const QList<int> forceKeyframeIntervals; // ms, one after the other

    // timebaseDen 0 means defaultVpxTimebase. Throws for a codec libvpx lacks.
    VpxEnc(VideoCodec::Type codec, int bitratePerFrame, int timebaseDen, QObject* parent = nullptr);

    VideoCodec::Type codec() const { return codec_; }

public slots:
    VideoFrameData encodeFrame(const QVideoFrame& frame) override;
    void setBitratePerFrame(int bitratePerFrame) override;
    void setForceKeyframe(bool force);

private slots:
    void onForceKFTimer();

private:
    void updateEncoder(QSize size);
    void createEncoder();

    QSize frameSize_ { -1, -1 };
    int bitratePerFrame_;
    int configuredBitrate_ = 0;
    VideoCodec::Type codec_;
    VideoDataConverter converter_;
    std::unique_ptr<VpxCodecCtx> ctx_;
    qint64 frameCount_ = 0;
    qint64 lastKeyframeCount_ = 0;
    vpx_codec_pts_t pts_ = 0;
    bool forceKeyframe_ = false;
    QByteArray data_;
    QTimer* forceKeyframeTimer_;
    QList<int> pendingKeyframeIntervals_;
    bool keyframeScheduleStarted_ = false;

    friend std::ostream& operator<<(std::ostream& os, const VpxEnc& enc);
};

std::ostream& operator<<(std::ostream& os, const VpxEnc& enc); // VpxEnc[ptr=..,codec=..,frameSize=..,bitrate=..]
