/*
 * Connects the standard streams to a console through the platform layer. One entry point stops if
 * a console window exists, otherwise makes a console or attaches to the parent's, reopens all
 * three streams and then clears their error states. The other only tries the parent's console and
 * reopens just the two output streams.
 */
#include "utils/console.h"

#include "flog/flog.h"
#include "platform/console.h"

#include <cstdio>
#include <iostream>

namespace utils {

namespace {
// A C++ stream in a failed state drops all further output until it is cleared. The C handles keep
// error flags of their own, so both sets are reset.
void clearStreamErrors()
{
    // Output written before a console existed may have failed the streams.
    std::cin.clear();
    std::cout.clear();
    std::cerr.clear();
    std::wcin.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::clearerr(stdin);
    std::clearerr(stdout);
    std::clearerr(stderr);
}
} // namespace

void attachOrCreateConsole(bool create)
{
    using Stream = platform::Console::Stream;
    platform::Console& console = platform::Console::current();
    if (console.hasConsoleWindow()) {
        FLOG_DEBUG << "exiting early as application already has a console";
        return;
    }
    if (create) {
        console.freeConsole();
        if (!console.allocConsole())
            return;
    } else if (!console.attachParent()) {
        // e.g. started from a desktop launcher: there is nothing to attach to
        return;
    }
    // A stream that fails to reopen is logged and the next one is still tried.
    if (!console.reopen(Stream::In))
        FLOG_WARNING << "failed to reopen console CONIN";
    if (!console.reopen(Stream::Out))
        FLOG_WARNING << "failed to reopen console CONOUT (for stdout)";
    if (!console.reopen(Stream::Err))
        FLOG_WARNING << "failed to reopen console CONOUT (for stderr)";
    clearStreamErrors();
}

void attachToConsoleIfAny()
{
    platform::Console& console = platform::Console::current();
    // Only logged: unlike in attachOrCreateConsole, an existing window does not end the call.
    if (console.hasConsoleWindow())
        FLOG_DEBUG << "found console window";
    else
        FLOG_DEBUG << "no console window found";

    if (console.attachParent()) {
        console.reopen(platform::Console::Stream::Out);
        console.reopen(platform::Console::Stream::Err);
        // Unbuffered, so text shows at once and none is left in the C buffer if the process ends
        // abruptly.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        FLOG_DEBUG << "attachToConsoleIfAny success";
    } else {
        FLOG_DEBUG << "attachToConsoleIfAny failed";
    }
}

} // namespace utils
