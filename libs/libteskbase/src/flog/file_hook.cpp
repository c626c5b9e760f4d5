#include "flog/file_hook.h"

#include "flog/format_line.h"
#include "flog/level.h"
#include "flog/record.h"

#include <stdexcept>

namespace flog {

file_hook::file_hook(std::string name, const std::string& path)
    : output_hook(std::move(name), level::debug)
{
    file_.open(path, std::ios::out | std::ios::app);
    if (!file_.is_open())
        throw std::runtime_error("failed to open log file '" + path + "'");

    const std::string rule(61, '=');
    for (const char* text : { "", rule.c_str(), "=== Launching of a new instance", rule.c_str() }) {
        // Addressed to this hook itself: the banner bypasses the logger,
        // its flood guard and its minimum level.
        record banner(this, level::debug, __FILE__, __LINE__, "flog::file_hook::file_hook");
        banner << text;
    }
}

file_hook::~file_hook() = default;

void file_hook::output(const record& rec)
{
    if (!accepts(rec))
        return;
    const std::string& line = line_text(rec, false);
    spin_guard g(lock_);
    write_line(file_, line);
}

} // namespace flog
