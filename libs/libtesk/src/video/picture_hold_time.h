#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>

// How long the views keep a stream's last picture when no new one comes. A
// stream whose sender stops (a camera switched off) or whose relay link ends
// sends nothing more, and its tile should show the avatar soon; but cameras
// and screens start at one picture a second and a large shared screen runs at
// two, so a fixed limit close to their interval flashes a live tile to the
// avatar on any jitter. The limit is twice the longest of the stream's recent
// frame intervals, measured from arrivals, never below `floorMs` and never
// above `ceilingMs`: the slowest sender still sends one picture a second.
// Plain value; its owner's thread.
class PictureHoldTime {
public:
    static constexpr int floorMs = 1500;
    static constexpr int ceilingMs = 4000;
    static constexpr int recentIntervals = 8;

    // A frame arrived at `nowMs` (a monotonic clock).
    void frameArrived(qint64 nowMs)
    {
        if (last_ >= 0) {
            const qint64 interval = nowMs - last_;
            // A gap the views already gave up on is a pause, not the stream's
            // pace: counting it would keep the next stop on screen for long.
            if (interval >= 0 && interval < limitMs()) {
                intervals_[next_] = interval;
                next_ = (next_ + 1) % recentIntervals;
            }
        }
        last_ = nowMs;
    }

    int limitMs() const
    {
        const qint64 longest = *std::max_element(intervals_.begin(), intervals_.end());
        return static_cast<int>(std::clamp<qint64>(2 * longest, floorMs, ceilingMs));
    }

    // A new sender: nothing known about its pace.
    void reset() { *this = PictureHoldTime(); }

private:
    std::array<qint64, recentIntervals> intervals_ {};
    int next_ = 0;
    qint64 last_ = -1;
};
