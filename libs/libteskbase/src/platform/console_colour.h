#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

// Text colour of console lines, given as the console character attributes the
// log colours were designed with (0x0A bright green, 0x4F white on red, ...).
namespace platform {

class ConsoleColour {
public:
    virtual ~ConsoleColour() = default;
    // Whether text written to target shows colours; asked once per line.
    virtual bool showsColours(const std::ostream& target) const = 0;
    // The text that switches what follows to `attribute`; it goes into the
    // line itself, so a coloured line is still written in one piece.
    virtual std::string_view switchTo(std::uint16_t attribute) const = 0;

    static ConsoleColour& current();
    // nullptr restores the system backend; tests install a recorder.
    static void setCurrent(ConsoleColour* colour);
};

// ANSI SGR sequences, and only when the target is std::cout or std::cerr on a
// terminal: redirected files and pipes get no escape codes.
class AnsiConsoleColour : public ConsoleColour {
public:
    bool showsColours(const std::ostream& target) const override;
    std::string_view switchTo(std::uint16_t attribute) const override;
    static const char* sequenceFor(std::uint16_t attribute);
};

} // namespace platform
