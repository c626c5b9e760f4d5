#pragma once

#include "types/video_frame_data.h"

#include <QSize>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

// What one stream may have decoded: no more than a viewer can be shown. A
// peer decides how many frames we get and how large it says they are, and
// each decode costs about its picture's area, so the budget is a bucket of
// pixels that drains at the rate of the most a stream brings, with every
// picture charged at least a sixtieth of a second's share. A frame beyond it
// is not decoded; the decoder then drops to the next keyframe, since every
// delta frame predicts from the one before. Shared by a stream's decoders, so
// a peer that switches codecs gets no fresh allowance; any thread.
class DecodeBudget {
public:
    // The busiest stream we send is a shared screen of up to 1.9 Mpx at 10
    // pictures a second; a quarter more than that, and no more pictures than
    // a 60 Hz display shows.
    static constexpr double pixelsPerSecond = 24e6;
    static constexpr double picturesPerSecond = 60;
    // A short network stall hands over this many seconds of a stream at once.
    static constexpr double burstSeconds = 2;

    using clock_fn = std::function<std::chrono::milliseconds()>;

    explicit DecodeBudget(clock_fn clock = {})
        : clock_(clock ? std::move(clock) : clock_fn(steadyNow))
        , reference_(clock_())
    {
    }

    // The pixels a picture of `size` is charged: its area, within the largest
    // picture we accept, and never less than the share of one picture.
    static double costOf(QSize size)
    {
        const double area = double(std::clamp(size.width(), 0, VideoFrameData::maxFrameWidth))
            * double(std::clamp(size.height(), 0, VideoFrameData::maxFrameHeight));
        return std::max(area, pixelsPerSecond / picturesPerSecond);
    }

    // True when a picture of `size` may be decoded now, which charges it.
    bool admit(QSize size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drain();
        const double cost = costOf(size);
        if (level_ + cost > pixelsPerSecond * burstSeconds) {
            ++refused_;
            return false;
        }
        level_ += cost;
        ++admitted_;
        return true;
    }

    // The rest of a picture that came out larger than the frame said.
    void charge(double pixels)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drain();
        level_ += std::max(0.0, pixels);
    }

    // A frame dropped without asking (a delta frame while we wait for a keyframe).
    void countDropped() { ++refused_; }

    int admitted() const { return admitted_; }
    int dropped() const { return refused_; }

private:
    static std::chrono::milliseconds steadyNow()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    void drain()
    {
        const auto now = clock_();
        const auto elapsed = (now - reference_).count();
        if (elapsed > 0) {
            level_ = std::max(0.0, level_ - double(elapsed) / 1000.0 * pixelsPerSecond);
            reference_ = now;
        }
    }

    std::mutex mutex_;
    clock_fn clock_;
    std::chrono::milliseconds reference_;
    double level_ = 0;
    std::atomic<int> admitted_ { 0 };
    std::atomic<int> refused_ { 0 };
};
