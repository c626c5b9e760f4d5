/*
 * Keeps the state that decides when a stream may read its socket, and answers from it without
 * doing any reading. Consumer holds and a spent CPU budget are tracked apart but count together in
 * isHeld(), and only the change between held and not held resets which pongs are fresh. The caller
 * reports events such as frames, pings and received bytes, and asks before it acts.
 */
#include "stream/stream_read_control.h"

#include <algorithm>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// clock_ is declared before lastHeard_, so it is ready when the first reading is taken; silence
// counts from construction.
StreamReadControl::StreamReadControl(
    double readCores, double readWindowSeconds, Clock clock, CpuBudget::clock_fn cpuClock)
    : clock_(clock ? std::move(clock) : Clock(steadyMs))
    , budget_(readCores, readWindowSeconds, std::move(cpuClock))
    , lastHeard_(clock_())
{
}

void StreamReadControl::holdBegins()
{
    freshFrom_ = kNone;
}

void StreamReadControl::holdEnds()
{
    // The pings sent while it lasted are answered behind what it held.
    freshFrom_ = kNone;
}

void StreamReadControl::hold(const void* holder)
{
    const bool wasHeld = isHeld();
    // Only the first consumer starts the time limit; those joining later do not extend it.
    if (holders_.empty())
        heldSince_ = now();
    holders_.insert(holder);
    if (!wasHeld)
        holdBegins();
}

bool StreamReadControl::release(const void* holder)
{
    // False for an unknown holder, and while other consumers or the spent budget still hold.
    if (holders_.erase(holder) == 0 || isHeld())
        return false;
    holdEnds();
    return true;
}

bool StreamReadControl::isOverdue() const
{
    return !holders_.empty() && now() - heldSince_ >= limits_.holdMs;
}

// Held since 1000 with a limit of 5000, it gives 2000 at time 4000 and 0 from 6000 on.
qint64 StreamReadControl::untilOverdueMs() const
{
    if (holders_.empty())
        return -1;
    return std::max<qint64>(0, heldSince_ + limits_.holdMs - now());
}

// A frame read during a hold is dropped, even a keyframe. After the release a dependent frame is
// dropped too, and the next keyframe passes.
bool StreamReadControl::passFrame(bool keyframe)
{
    // Every frame predicts from the one before it, back to a keyframe: once
    // one is dropped, the rest are of no use until the next keyframe.
    if (!holders_.empty())
        skipping_ = true;
    else if (skipping_ && keyframe)
        skipping_ = false;
    if (skipping_)
        ++framesDropped_;
    return !skipping_;
}

void StreamReadControl::connectionStarted()
{
    const bool wasHeld = isHeld();
    holders_.clear();
    // A new connection starts at a keyframe of the relay's choosing.
    skipping_ = false;
    lastHeard_ = now();
    if (wasHeld && !isHeld())
        holdEnds();
}

void StreamReadControl::heard()
{
    lastHeard_ = now();
}

bool StreamReadControl::isSilent(bool bytesWaiting) const
{
    return !bytesWaiting && silentForMs() > limits_.silenceMs;
}

qint64 StreamReadControl::silentForMs() const
{
    return now() - lastHeard_;
}

void StreamReadControl::pingSent(qint64 stamp)
{
    // Only the first ping after a hold sets the mark: if it is stamped 700, a late pong for 400 is
    // ignored, while those for 700 and 1000 count.
    if (!isHeld() && freshFrom_ == kNone)
        freshFrom_ = stamp;
}

bool StreamReadControl::isPongFresh(qint64 stamp) const
{
    return !isHeld() && freshFrom_ != kNone && stamp >= freshFrom_;
}

void StreamReadControl::charge(std::chrono::nanoseconds cpu)
{
    budget_.charge(cpu);
}

int StreamReadControl::budgetWaitMs()
{
    if (budget_.hasRoom())
        return 0;
    // Checked before budgetSpent_ is set, as isHeld() would otherwise be true already.
    if (!isHeld())
        holdBegins();
    budgetSpent_ = true;
    return static_cast<int>(budget_.untilRoom().count());
}

bool StreamReadControl::budgetRefilled()
{
    if (!budgetSpent_)
        return false;
    budgetSpent_ = false;
    // Consumers still hold, so the end is left for release() to report.
    if (isHeld())
        return false;
    holdEnds();
    return true;
}
