#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

// A share of the processor for work that a peer decides the amount of: the
// CPU time spent on it is charged as it is spent, and drains at `cores`
// seconds for every second of the clock, `windowSeconds` of that share
// allowed ahead. Whoever does the work asks hasRoom() first and, without
// room, waits untilRoom(). Charges are thread CPU time, not the time a piece
// of work took: on a loaded machine a thread waits for a processor while its
// work takes no more CPU, and a peer must not lose its share to our
// neighbours. Any thread.
class CpuBudget {
public:
    using clock_fn = std::function<std::chrono::nanoseconds()>;

    CpuBudget(double cores, double windowSeconds, clock_fn clock = {})
        : clock_(clock ? std::move(clock) : clock_fn(steadyNow))
        , cores_(cores)
        , capacity_(cores * windowSeconds)
        , reference_(clock_())
    {
    }

    // The CPU time the calling thread has used so far: what work is charged by.
    static std::chrono::nanoseconds threadCpuTime()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

    double cores() const { return cores_; }
    // CPU seconds that may be spent ahead of the share.
    double capacity() const { return capacity_; }

    bool hasRoom()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drain();
        return level_ < capacity_;
    }

    void charge(std::chrono::nanoseconds cpu)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drain();
        const double seconds = std::max(0.0, double(cpu.count()) / 1e9);
        level_ += seconds;
        charged_ += seconds;
    }

    // How long until there is room again; zero while there is.
    std::chrono::milliseconds untilRoom()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drain();
        if (level_ < capacity_)
            return std::chrono::milliseconds(0);
        // One millisecond past the point where the level falls below the
        // capacity, so that a wait of this long always finds room.
        return std::chrono::milliseconds(static_cast<long long>(std::ceil((level_ - capacity_) / cores_ * 1000.0)) + 1);
    }

    // All CPU seconds charged so far.
    double charged() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return charged_;
    }

private:
    static std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

    void drain()
    {
        const auto now = clock_();
        const auto elapsed = now - reference_;
        if (elapsed.count() > 0) {
            level_ = std::max(0.0, level_ - double(elapsed.count()) / 1e9 * cores_);
            reference_ = now;
        }
    }

    mutable std::mutex mutex_;
    clock_fn clock_;
    const double cores_;
    const double capacity_;
    std::chrono::nanoseconds reference_;
    double level_ = 0;
    double charged_ = 0;
};
