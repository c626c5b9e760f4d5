/*
 * Maps level numbers to fixed texts through two switches, so a number outside the enum still
 * yields a valid string.
 */
#include "flog/level.h"

namespace flog {

const char* level_code(int lvl)
{
    switch (lvl) {
    case level::debug:
        return "DEBU";
    case level::info:
        return "INFO";
    case level::warning:
        return "WARN";
    case level::error:
        return "ERRO";
    case level::critical:
        return "CRIT";
    case level::alert:
        return "ALER";
    default:
        // Four characters like the other codes, because appendLine copies exactly 4 bytes from
        // this pointer whatever the level.
        return "UNKO";
    }
}

const char* level_name(int lvl)
{
    switch (lvl) {
    case level::debug:
        return "debug";
    case level::info:
        return "info";
    case level::warning:
        return "warning";
    case level::error:
        return "error";
    case level::critical:
        return "critical";
    case level::alert:
        return "alert";
    default:
        return "unknown";
    }
}

} // namespace flog
