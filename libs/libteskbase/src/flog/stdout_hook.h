#pragma once

#include "flog/output_hook.h"

#include <atomic>
#include <string>

namespace flog {

// Console output: debug, info and warning to stdout, error and worse to
// stderr, each line written whole under the hook's lock (colours included).
class stdout_hook : public output_hook {
public:
    explicit stdout_hook(std::string name);
    ~stdout_hook() override;

    void output(const record& rec) override;
    void setColored(bool colored);
    bool colored() const;

private:
    std::atomic<bool> colored_ { true };
};

} // namespace flog
