#pragma once

#include <cstdint>
#include <ostream>

// Text colour of console lines, given as the console character attributes the
// log colours were designed with (0x0A bright green, 0x4F white on red, ...).
namespace platform {

class ConsoleColour {
public:
    virtual ~ConsoleColour() = default;
    // Switch the colour for what is written next to target.
    virtual void setAttribute(std::uint16_t attribute, std::ostream& target) = 0;

    static ConsoleColour& current();
    // nullptr restores the system backend; tests install a recorder.
    static void setCurrent(ConsoleColour* colour);
};

// ANSI SGR sequences written into the target stream, and only when that
// stream is std::cout or std::cerr on a terminal: redirected files and pipes
// get no escape codes.
class AnsiConsoleColour : public ConsoleColour {
public:
    void setAttribute(std::uint16_t attribute, std::ostream& target) override;
    static const char* sequenceFor(std::uint16_t attribute);
};

} // namespace platform
