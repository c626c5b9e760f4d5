#pragma once

#include "codec/decoder_base.h"

#include <theora/theoradec.h>

#include <ostream>

// Theora decoder on a "DecoderThread". The relay carries no headers, so the
// decoder makes them itself with a local encoder configured from the frame's
// size and bit budget, and starts over whenever the size changes or the
// sender's frame numbers fall back (a restarted encoder).
class TheoraDec : public DecoderBase {
    Q_OBJECT

public:
    explicit TheoraDec(QObject* parent = nullptr);
    ~TheoraDec() override;

public slots:
    QVideoFrame decodeFrame(const VideoFrameData& videoData) override;

private:
    void recreateTheoraDecoderCtx(QSize frameSize, int bitrate);
    void freeContext();

    bool gotKeyframe_ = false;
    QSize frameSize_ { 0, 0 };
    int bitrate_ = 0;
    unsigned lastFrameNumber_ = 0;
    th_dec_ctx* decoderContext_ = nullptr;

    friend std::ostream& operator<<(std::ostream& os, const TheoraDec& dec);
};

std::ostream& operator<<(std::ostream& os, const TheoraDec& dec); // TheoraDec[ptr=..,frameSize=..,bitrate=..]
