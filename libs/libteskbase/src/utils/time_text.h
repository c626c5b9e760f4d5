#pragma once

#include <QString>

namespace utils {

// The local time as "mm:ss:zzz", for frame-level debug records.
QString currentTimeString();

// Milliseconds of a clock that never steps, from an arbitrary origin: the
// measure of intervals, which a wall clock set back or forward would stretch.
qint64 monotonicMs();

} // namespace utils
