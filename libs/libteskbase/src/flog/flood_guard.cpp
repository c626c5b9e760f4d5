/*
 * Limits record rates with a bucket: each record let through adds one to a level that drains with
 * time, and a record that finds the level at capacity is refused. source_throttle puts a mutex
 * around such a bucket and counts the refusals between two admitted records.
 */
#include "flog/flood_guard.h"

#include <algorithm>

namespace flog {

namespace {
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}
} // namespace

flood_guard::flood_guard(double capacity, double rate, clock_fn clock)
    : clock_(clock ? std::move(clock) : clock_fn(steadyNow))
    , capacity_(capacity > 0 ? capacity : 500.0)
    , rate_(rate > 0 ? rate : 100.0)
    , reference_(clock_())
{
}

bool flood_guard::check()
{
    const auto now = clock_();
    const auto elapsed = (now - reference_).count();
    if (elapsed > 0) {
        // At a rate of 100, 250 ms drain 25; stopping at zero keeps a long idle spell from earning
        // more than one full burst.
        level_ = std::max(0.0, level_ - static_cast<double>(elapsed) / 1000.0 * rate_);
        reference_ = now;
    }
    if (level_ >= capacity_)
        return true;
    level_ += 1.0;
    return false;
}

source_throttle::source_throttle(double capacity, double rate, flood_guard::clock_fn clock)
    : guard_(capacity, rate, std::move(clock))
{
}

bool source_throttle::admit(int& dropped)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (guard_.check()) {
        ++dropped_;
        return false;
    }
    dropped = dropped_;
    dropped_ = 0;
    return true;
}

} // namespace flog
