#include "flog/console_colour_guard.h"

#include "flog/level.h"
#include "platform/console_colour.h"

namespace flog {

console_colour_guard::console_colour_guard(bool active, int lvl, std::ostream& target)
    : active_(active)
    , target_(target)
{
    if (active_)
        platform::ConsoleColour::current().setAttribute(attributeFor(lvl), target_);
}

console_colour_guard::~console_colour_guard()
{
    if (active_)
        platform::ConsoleColour::current().setAttribute(0x07, target_);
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
