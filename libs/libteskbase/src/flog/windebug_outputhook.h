#pragma once

#include "flog/output_hook.h"

// Copies every log line, formatted as on the console but without colours, to
// the debugger output (platform::debugOutput), so a developer sees the log in
// an attached debugger.
class windebug_outputhook : public flog::output_hook {
public:
    windebug_outputhook();
    ~windebug_outputhook() override;

    // No lock: the line is built in a local string and the sink writes it whole.
    void output(const flog::record& rec) override;
};
