#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

namespace flog {

class record;

// One record as one text line, shared by the console, the file and the
// debugger output:
//   CODE[YYYY-MM-DD HH:MM:SS] message<pad>name=value name=value\n
// The fields start at column 82 unless the text before them is longer. Lengths
// count UTF-8 bytes. The message is written unchanged (our own code writes it);
// field values, which often come from outside, have their control characters
// escaped, so a line break in a name or a link cannot start a line of its own.
// The line reaches the stream in one write and is flushed.
void format_line(std::ostream& os, const record& rec, bool colours);

// The same line for a given time (seconds since the epoch, shown as local time).
void format_line(std::ostream& os, const record& rec, bool colours, std::time_t when);

// The line of format_line without writing it: the calling thread's buffer,
// valid until its next line. Outputs build it before taking their lock, so
// the lock covers only the write. `coloured` is whether the target shows
// colours (ConsoleColour::showsColours), not merely whether they are wanted.
const std::string& line_text(const record& rec, bool coloured);
const std::string& line_text(const record& rec, bool coloured, std::time_t when);
// Writes a line in one piece and flushes it.
void write_line(std::ostream& os, const std::string& line);

// A field value as the text outputs write it: "\n", "\r" and "\t" as those two
// characters, other bytes below 0x20 as "\xNN"; everything else unchanged.
void append_escaped(std::string& out, std::string_view value);

// The clock of the lines; tests pin it so that two outputs can be compared
// byte for byte. nullptr restores the system clock.
using line_clock_fn = std::time_t (*)();
void set_line_clock(line_clock_fn clock);

} // namespace flog
