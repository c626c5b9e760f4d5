#pragma once

#include <cstddef>
#include <string>

namespace utils {

// n characters drawn uniformly (libsodium, system random source) from the
// launch-id alphabet.
std::string randomString(std::size_t length);

// 20 random characters drawn on first use and kept for the life of the
// process; names the log file and prefixes every request id.
std::string launchId();

// launchId + "/" + a process-wide counter (the first id ends in "/0").
// Any thread.
std::string requestId();

} // namespace utils
