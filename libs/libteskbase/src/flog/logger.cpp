/*
 * Puts each accepted record through the flood guard and then through the hooks in turn. Records
 * arrive in output() from their own destructors, so filtering and writing happen on the thread
 * that logged.
 */
#include "flog/logger.h"

#include <new>

namespace flog {

// Zero limits make flood_guard use its defaults: a burst of 500 records, then 100 per second.
logger::logger(flood_guard::clock_fn clock)
    : output_hook("logger", level::info)
    , guard_(0, 0, std::move(clock))
{
}

logger::~logger() = default;

void logger::addHook(std::unique_ptr<output_hook> hook)
{
    if (hook)
        hooks_.push_back(std::move(hook));
}

output_hook* logger::findHook(const std::string& name) const
{
    for (const auto& h : hooks_) {
        if (h->name() == name)
            return h.get();
    }
    return nullptr;
}

void logger::output(const record& rec)
{
    if (!accepts(rec))
        return;

    bool flood = false;
    bool report = false;
    // Critical and alert records bypass the guard: the record of a fatal error
    // right before abort() must not be throttled away.
    if (rec.level() < level::critical) {
        spin_guard g(lock_);
        flood = guard_.check();
        if (flood && !floodReported_) {
            // Nothing resets this flag, so a logger announces a flood only once in its lifetime.
            floodReported_ = true;
            report = true;
        }
    }

    if (!flood) {
        for (const auto& h : hooks_)
            h->output(rec);
        return;
    }
    if (report) {
        // Without a target the notice emits nothing when destroyed; the loop below hands it to the
        // hooks, past the guard.
        record r(nullptr, level::error, __FILE__, __LINE__, "flog::logger::output");
        r << "logger detected a flood. messages will be throttled from now on.";
        for (const auto& h : hooks_)
            h->output(r);
    }
}

logger& logger::operator<<(const exception& e)
{
    record r(this, level::error, e.file(), e.line(), e.function());
    r << e.what();
    for (const auto& f : e.fields())
        r << f;
    return *this;
}

bool logger::floodReported() const
{
    return floodReported_;
}

logger& global()
{
    // Placement new into static storage registers no destructor to run at exit.
    alignas(logger) static unsigned char storage[sizeof(logger)];
    static logger* instance = new (storage) logger();
    return *instance;
}

logger& global_logger = global();

} // namespace flog
