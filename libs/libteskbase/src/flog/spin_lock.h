#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace flog {

// A 32-bit test-and-set lock. Hooks hold it only around writing one line, so
// spinning is cheaper than a mutex and it cannot fail during static destruction.
// After a short spin the waiter yields: with more logging threads than cores
// the holder may be descheduled, and pure spinning would burn its time slice.
class spin_lock {
public:
    void lock() noexcept
    {
        int spins = 0;
        while (word_.exchange(1, std::memory_order_acquire) != 0) {
            while (word_.load(std::memory_order_relaxed) != 0) {
                if (++spins < 64)
                    pause();
                else
                    std::this_thread::yield();
            }
        }
    }
    void unlock() noexcept { word_.store(0, std::memory_order_release); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<std::uint32_t> word_ { 0 };
};

class spin_guard {
public:
    explicit spin_guard(spin_lock& l)
        : lock_(l)
    {
        lock_.lock();
    }
    ~spin_guard() { lock_.unlock(); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;

private:
    spin_lock& lock_;
};

} // namespace flog
