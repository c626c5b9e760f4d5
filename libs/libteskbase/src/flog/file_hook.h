#pragma once

#include "flog/output_hook.h"

#include <fstream>
#include <string>

namespace flog {

// Appends lines to one log file, each flushed as it ends so that a crash
// loses no complete line. Opening starts with a banner of four debug lines,
// written straight to the file whatever the logger's level.
class file_hook : public output_hook {
public:
    // path in UTF-8; throws std::runtime_error "failed to open log file '<path>'".
    file_hook(std::string name, const std::string& path);
    ~file_hook() override;

    void output(const record& rec) override;

private:
    std::ofstream file_;
};

} // namespace flog
