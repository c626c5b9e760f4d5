#pragma once

#include <QMutex>
#include <QObject>

#include <chrono>
#include <map>

class DecoderBase;

// Which decoder of a slot decodes next. Decoders of different streams share a
// slot's thread, and a frame of one may cost a hundred times a frame of
// another: turns frame by frame gave a 640x480 stream one frame for every 4K
// keyframe beside it, and it fell behind its own 30 a second. Instead every
// decoder is charged the CPU time its frames take, and of those with a frame
// waiting the one that has used least goes next. A decoder that had nothing to
// do comes back a little ahead of the one served last (wakeCreditSeconds),
// not ahead by all it left unused, so it cannot save up the slot and then
// keep it from the others.
//
// The slot's load, the CPU time its decoders took lately, is what a new
// decoder is placed by.
//
// Lives on the slot's thread, where the decoders are charged and take their
// turns; join and load are for the main thread, wake for whichever thread
// feeds a decoder.
class DecoderTurns : public QObject {
    Q_OBJECT

public:
    // The load is averaged over about this long: a stream's cost shows
    // within a few of its frames and is still remembered after a stall.
    static constexpr double loadSeconds = 2;
    // How far ahead of the decoder served last one that wakes may come back:
    // enough for what a stream at 60 a second gathers while one 3840x2400
    // frame of another is decoded (three full HD frames, 23 ms), so that it
    // stays ahead and keeps its pace; little enough that a dear decoder back
    // from idle passes the busy ones by a frame or two only.
    static constexpr double wakeCreditSeconds = 0.05;

    DecoderTurns() = default;
    ~DecoderTurns() override;

    // Before the decoder's first frame; it starts level with the others.
    void join(DecoderBase* decoder);
    // From the decoder's destructor.
    void leave(DecoderBase* decoder);
    // The decoder has a frame for its next turn.
    void wake(DecoderBase* decoder);
    // What the decoder's last frame took of the processor.
    void charge(DecoderBase* decoder, std::chrono::nanoseconds cpu);
    // Processors' worth of CPU time the slot's decoders took lately. Any thread.
    double load() const;

    // Gives the turn to the decoder that has used least, if one is waiting;
    // false when none is. The slot's thread.
    bool runTurn();

private:
    struct Entry {
        double used = 0; // CPU seconds, counted from the slot's start
        bool waiting = false;
        quint64 wokeAt = 0; // when it began to wait, in wakes
    };

    void postTurn(); // under mutex_

    mutable QMutex mutex_;
    std::map<DecoderBase*, Entry> entries_;
    // What the decoder last served had used when its turn began: where a
    // decoder that wakes from idle comes in.
    double virtualNow_ = 0;
    bool turnPosted_ = false;
    quint64 wakes_ = 0;
    double recentLoad_ = 0; // decayed CPU seconds
    std::chrono::steady_clock::time_point recentAt_ = std::chrono::steady_clock::now();
};
