#pragma once

#include "codec/decoder_base.h"

#include <theora/theoradec.h>

#include <atomic>
#include <ostream>

// Theora decoder on a "DecoderThread". The relay carries no headers, so the
// decoder makes them itself with a local encoder configured from the frame's
// size and bit budget, and starts over whenever the size changes or the
// sender's frame numbers fall back (a restarted encoder). A start over costs a
// local encoder and its headers, and every frame a peer sends can ask for
// one: only a keyframe can begin a sender's new stream, so only a keyframe
// gets one, and no more than about one a second; frames that need one and do
// not get it are dropped.
class TheoraDec : public DecoderBase {
    Q_OBJECT

public:
    explicit TheoraDec(QObject* parent = nullptr);
    ~TheoraDec() override;

    // Decoder contexts made so far; any thread.
    int contextBuilds() const { return contextBuilds_; }
    // Tests replace the clock that spaces the rebuilds.
    void setClock(flog::flood_guard::clock_fn clock);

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
    // The first context and one quick start over (a sender restarting just
    // after it began), then one a second.
    static constexpr double rebuildBurst = 2;
    static constexpr double rebuildsPerSecond = 1;
    flog::flood_guard rebuilds_ { rebuildBurst, rebuildsPerSecond };
    std::atomic<int> contextBuilds_ { 0 };

    friend std::ostream& operator<<(std::ostream& os, const TheoraDec& dec);
};

std::ostream& operator<<(std::ostream& os, const TheoraDec& dec); // TheoraDec[ptr=..,frameSize=..,bitrate=..]
