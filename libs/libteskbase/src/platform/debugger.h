#pragma once

#include <string>

// What a Windows build hands to an attached debugger.
namespace platform {

// One line of text for a debugger's output window. Linux has no such channel:
// without a debugger the text goes nowhere, unless OSTREL_DEBUG_OUTPUT_FILE
// names a file to append it to (tests, and developers who want it).
void debugOutput(const std::string& utf8Line);

// A tracer is attached (TracerPid in /proc/self/status is not 0).
bool isDebuggerPresent();

// Stop in the attached debugger (SIGTRAP).
void debugBreak();

} // namespace platform
