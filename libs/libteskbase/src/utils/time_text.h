#pragma once

#include <QString>

namespace utils {

// The local time as "mm:ss:zzz", for frame-level debug records.
QString currentTimeString();

} // namespace utils
