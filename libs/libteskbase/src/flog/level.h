#pragma once

namespace flog {

// Plain integers on purpose: records and hooks compare them numerically, and
// foreign log sources (Qt, gRPC, the voice SDK) map onto them by number.
struct level {
    enum : int { debug = 0, info = 1, warning = 2, error = 3, critical = 4, alert = 5 };
};

// "DEBU" … "ALER", "UNKO" for any other number.
const char* level_code(int lvl);
// "debug" … "alert", "unknown" for any other number (log-server names).
const char* level_name(int lvl);

} // namespace flog
