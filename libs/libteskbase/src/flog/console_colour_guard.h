#pragma once

#include <cstdint>
#include <string>

namespace flog {

// Colours one piece of a console line by its level and resets to grey (0x07)
// afterwards, whatever the console showed before, by putting the console's
// switches into the line being built. Inactive when colours are off.
class console_colour_guard {
public:
    console_colour_guard(bool active, int lvl, std::string& line);
    ~console_colour_guard();
    console_colour_guard(const console_colour_guard&) = delete;
    console_colour_guard& operator=(const console_colour_guard&) = delete;

    // Console attribute of a level: 0x0F debug, 0x0A info, 0x0E warning,
    // 0x0C error, 0x4F critical and alert, 0x07 anything else.
    static std::uint16_t attributeFor(int lvl);

private:
    bool active_;
    std::string& line_;
};

} // namespace flog
