/*
 * Puts a colour switch before and after a piece of a console line: the constructor appends the one
 * for the level, the destructor the one back to grey, so the piece must be appended while the
 * guard lives.
 */
#include "flog/console_colour_guard.h"

#include "flog/level.h"
#include "platform/console_colour.h"

namespace flog {

console_colour_guard::console_colour_guard(bool active, int lvl, std::string& line)
    : active_(active)
    , line_(line)
{
    if (active_)
        line_ += platform::ConsoleColour::current().switchTo(attributeFor(lvl));
}

console_colour_guard::~console_colour_guard()
{
    // The line is held by reference and must outlive the guard.
    if (active_)
        line_ += platform::ConsoleColour::current().switchTo(0x07);
}

std::uint16_t console_colour_guard::attributeFor(int lvl)
{
    switch (lvl) {
    case level::debug:
        return 0x0F;
    case level::info:
        return 0x0A;
    case level::warning:
        return 0x0E;
    case level::error:
        return 0x0C;
    case level::critical:
    case level::alert:
        return 0x4F;
    default:
        return 0x07;
    }
}

} // namespace flog
