#include "platform/console.h"

#include <unistd.h>

namespace platform {

namespace {
Console* g_override = nullptr;
} // namespace

Console& Console::current()
{
    static PosixConsole system;
    return g_override ? *g_override : system;
}

void Console::setCurrent(Console* console)
{
    g_override = console;
}

bool PosixConsole::hasConsoleWindow()
{
    return isatty(0) || isatty(1) || isatty(2);
}

// stdio already points wherever the parent's did; "attached" means a terminal.
bool PosixConsole::attachParent()
{
    return isatty(1);
}

void PosixConsole::freeConsole() { }

// A new terminal window of our own has no equivalent worth having here.
bool PosixConsole::allocConsole()
{
    return false;
}

bool PosixConsole::reopen(Stream)
{
    return true;
}

} // namespace platform
