#pragma once

#include <ctime>
#include <ostream>

namespace flog {

class record;

// One record as one text line, shared by the console, the file and the
// debugger output:
//   CODE[YYYY-MM-DD HH:MM:SS] message<pad>name=value name=value\n
// The fields start at column 82 unless the text before them is longer; the
// message and values are written unchanged (no quoting, no escaping). Lengths
// count UTF-8 bytes. The line is flushed.
void format_line(std::ostream& os, const record& rec, bool colours);

// The same line for a given time (seconds since the epoch, shown as local time).
void format_line(std::ostream& os, const record& rec, bool colours, std::time_t when);

// The clock of the lines; tests pin it so that two outputs can be compared
// byte for byte. nullptr restores the system clock.
using line_clock_fn = std::time_t (*)();
void set_line_clock(line_clock_fn clock);

} // namespace flog
