#pragma once

#include "flog/spin_lock.h"

#include <atomic>
#include <string>

namespace flog {

class record;

// Abstract sink of records. The enabled flag and minimum level are changed on
// the main thread while other threads log, hence atomics.
class output_hook {
public:
    output_hook(std::string name, int minLevel)
        : name_(std::move(name))
        , minLevel_(minLevel)
    {
    }
    virtual ~output_hook() = default;
    output_hook(const output_hook&) = delete;
    output_hook& operator=(const output_hook&) = delete;

    // Must not throw: records are emitted from destructors.
    virtual void output(const record& rec) = 0;

    bool accepts(const record& rec) const;
    bool acceptsLevel(int lvl) const
    {
        return enabled_.load(std::memory_order_relaxed) && lvl >= minLevel_.load(std::memory_order_relaxed);
    }

    std::string name() const { return name_; }
    void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void setLevel(int lvl) { minLevel_.store(lvl, std::memory_order_relaxed); }
    int level() const { return minLevel_.load(std::memory_order_relaxed); }

protected:
    spin_lock lock_;

private:
    const std::string name_;
    std::atomic<int> minLevel_;
    std::atomic<bool> enabled_ { true };
};

} // namespace flog
