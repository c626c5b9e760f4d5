/*
 * Maps console colour attributes to ANSI escape sequences and tells whether a stream ends at a
 * terminal, through a replaceable backend that falls back to the ANSI one.
 */
#include "platform/console_colour.h"

#include <atomic>
#include <iostream>

#include <unistd.h>

namespace platform {

namespace {
std::atomic<ConsoleColour*> g_override { nullptr };

int terminalFd(const std::ostream& target)
{
    if (&target == &std::cout)
        return 1;
    if (&target == &std::cerr || &target == &std::clog)
        return 2;
    // Streams are matched by address, so a file or string stream gets -1 and showsColours()
    // answers false without asking isatty.
    return -1;
}
} // namespace

ConsoleColour& ConsoleColour::current()
{
    static AnsiConsoleColour system;
    ConsoleColour* o = g_override.load(std::memory_order_acquire);
    return o ? *o : system;
}

void ConsoleColour::setCurrent(ConsoleColour* colour)
{
    // Pairs with the acquire load in current(): a thread that sees the pointer also sees the
    // object's earlier initialisation.
    g_override.store(colour, std::memory_order_release);
}

const char* AnsiConsoleColour::sequenceFor(std::uint16_t attribute)
{
    switch (attribute) {
    case 0x0F:
        return "\x1b[1;37m";
    case 0x0A:
        return "\x1b[1;32m";
    case 0x0E:
        return "\x1b[1;33m";
    case 0x0C:
        return "\x1b[1;31m";
    case 0x4F:
        return "\x1b[1;37;41m";
    default:
        return "\x1b[0m";
    }
}

bool AnsiConsoleColour::showsColours(const std::ostream& target) const
{
    const int fd = terminalFd(target);
    return fd >= 0 && isatty(fd);
}

std::string_view AnsiConsoleColour::switchTo(std::uint16_t attribute) const
{
    return sequenceFor(attribute);
}

} // namespace platform
