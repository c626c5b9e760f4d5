#pragma once

namespace utils {

// True for "true" or "on" in any letter case, or exactly "1"; an unset
// variable counts as "0". Nothing else counts: "yes" is false.
bool isEnvFlagSet(const char* name);

} // namespace utils
