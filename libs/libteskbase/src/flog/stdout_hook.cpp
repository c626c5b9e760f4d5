/*
 * Writes each accepted record as one line to the console, choosing the stream by level. The colour
 * switch is atomic, so it can change while other threads log.
 */
#include "flog/stdout_hook.h"

#include "flog/format_line.h"
#include "flog/level.h"
#include "flog/record.h"
#include "platform/console_colour.h"

#include <iostream>

namespace flog {

stdout_hook::stdout_hook(std::string name)
    : output_hook(std::move(name), level::debug)
{
}

stdout_hook::~stdout_hook() = default;

void stdout_hook::output(const record& rec)
{
    if (!accepts(rec))
        return;
    std::ostream& target = rec.level() >= level::error ? std::cerr : std::cout;
    // Asked for the chosen stream, since one of the two may be redirected to a file while the
    // other is still a terminal.
    const bool coloured
        = colored_.load(std::memory_order_relaxed) && platform::ConsoleColour::current().showsColours(target);
    const std::string& line = line_text(rec, coloured);
    spin_guard g(lock_);
    write_line(target, line);
}

void stdout_hook::setColored(bool colored)
{
    colored_.store(colored, std::memory_order_relaxed);
}

bool stdout_hook::colored() const
{
    return colored_.load(std::memory_order_relaxed);
}

} // namespace flog
