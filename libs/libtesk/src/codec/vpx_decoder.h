#pragma once

#include "codec/decoder_base.h"
#include "codec/vpx_common.h"

#include <memory>
#include <ostream>

// VP8/VP9 decoder on a "DecoderThread". Feeds libvpx nothing before the first
// keyframe; after a failure it starts over and waits for the next one.
class VpxDec : public DecoderBase {
    Q_OBJECT

public:
    explicit VpxDec(QObject* parent = nullptr);

public slots:
    QVideoFrame decodeFrame(const VideoFrameData& videoData) override;

private:
    VideoCodec::Type codec_ = VideoCodec::Unknown;
    bool gotKeyframe_ = false;
    std::unique_ptr<VpxCodecCtx> ctx_;

    friend std::ostream& operator<<(std::ostream& os, const VpxDec& dec);
};

std::ostream& operator<<(std::ostream& os, const VpxDec& dec); // VpxDec[ptr=..,codec=..]
