/*
 * Turns each accepted log record into one line of text and hands it to the debugger output.
 */
#include "flog/windebug_outputhook.h"

#include "flog/format_line.h"
#include "flog/level.h"
#include "flog/record.h"
#include "platform/debugger.h"

#include <sstream>

windebug_outputhook::windebug_outputhook()
    : output_hook("outputdebugstring", flog::level::debug)
{
}

windebug_outputhook::~windebug_outputhook() = default;

void windebug_outputhook::output(const flog::record& rec)
{
    // Tested first, so a rejected record costs no formatting.
    if (!accepts(rec))
        return;
    std::ostringstream line;
    flog::format_line(line, rec, false);
    platform::debugOutput(line.str());
}
