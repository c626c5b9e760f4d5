#pragma once

#include <atomic>
#include <cstdint>

namespace flog {

// A 32-bit test-and-set lock. Hooks hold it only around writing one line, so
// spinning is cheaper than a mutex and it cannot fail during static destruction.
class spin_lock {
public:
    void lock() noexcept
    {
        while (word_.exchange(1, std::memory_order_acquire) != 0) {
            while (word_.load(std::memory_order_relaxed) != 0) {
            }
        }
    }
    void unlock() noexcept { word_.store(0, std::memory_order_release); }

private:
    std::atomic<std::uint32_t> word_{0};
};

class spin_guard {
public:
    explicit spin_guard(spin_lock& l) : lock_(l) { lock_.lock(); }
    ~spin_guard() { lock_.unlock(); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;

private:
    spin_lock& lock_;
};

} // namespace flog
