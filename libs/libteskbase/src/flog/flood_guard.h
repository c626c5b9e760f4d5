#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace flog {

// Token bucket of the logger: bursts of `capacity` records pass, then
// `rate` per second. Elapsed time comes from a monotonic clock: a wall clock
// stepped back would stop the drain and silence all logging until it caught up.
class flood_guard {
public:
    using clock_fn = std::function<std::chrono::milliseconds()>;

    flood_guard(double capacity, double rate, clock_fn clock = {});

    // True means flood: the record must be dropped. Not thread-safe: the
    // logger calls it under its own lock.
    bool check();

    double level() const { return level_; }
    double capacity() const { return capacity_; }
    double rate() const { return rate_; }

private:
    clock_fn clock_;
    double capacity_;
    double rate_;
    double level_ = 0.0;
    std::chrono::milliseconds reference_;
};

// The same bucket for one source of records that a peer can provoke at will
// (a stream's broken frames): the logger's own guard still passes 100 records
// a second, which a single stream must not get. Thread-safe.
class source_throttle {
public:
    explicit source_throttle(double capacity = 10, double rate = 0.1, flood_guard::clock_fn clock = {});

    // True when a record may go out; `dropped` then holds how many records
    // were held back since the last one that went out.
    bool admit(int& dropped);

private:
    std::mutex mutex_;
    flood_guard guard_;
    int dropped_ = 0;
};

} // namespace flog
