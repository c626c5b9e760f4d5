#pragma once

#include "flog/exception.h"
#include "flog/flood_guard.h"
#include "flog/level.h"
#include "flog/output_hook.h"
#include "flog/record.h"

#include <memory>
#include <string>
#include <vector>

namespace flog {

// The one logger of a program: filters by level, guards against floods and
// fans records out to its hooks in the order they were added. Hooks are added
// during start-up only, before other threads log; afterwards the list is read
// without a lock.
class logger : public output_hook {
public:
    explicit logger(flood_guard::clock_fn clock = {});
    ~logger() override;

    void addHook(std::unique_ptr<output_hook> hook);
    output_hook* findHook(const std::string& name) const;

    record debug(const char* file, int line, const char* func) { return log(level::debug, file, line, func); }
    record info(const char* file, int line, const char* func) { return log(level::info, file, line, func); }
    record warning(const char* file, int line, const char* func) { return log(level::warning, file, line, func); }
    record error(const char* file, int line, const char* func) { return log(level::error, file, line, func); }
    record alert(const char* file, int line, const char* func) { return log(level::alert, file, line, func); }
    record log(int lvl, const char* file, int line, const char* func) { return record(this, lvl, file, line, func); }
    record log(int lvl, const char* file, int line, function_name func) { return record(this, lvl, file, line, func); }

    void output(const record& rec) override;

    // Logs a caught exception at error level with its throw site and fields.
    logger& operator<<(const exception& e);

    bool floodReported() const;

private:
    std::vector<std::unique_ptr<output_hook>> hooks_;
    flood_guard guard_;
    bool floodReported_ = false;
};

// The process-wide logger. It is never destroyed: library threads (gRPC, the
// voice SDK) may still log while static objects are being torn down.
logger& global();
extern logger& global_logger;

} // namespace flog

namespace flog::detail {
// Turns a whole log statement into a void expression, so that the macros
// below are one expression and an enclosing if/else binds as written.
struct voidify {
    void operator&(const record&) const { }
};
} // namespace flog::detail

// Call sites pass the compiler's file, line and function name; records below
// the logger's level are skipped before anything is built or formatted.
#define FLOG_FUNC __PRETTY_FUNCTION__
#define FLOG_AT(lvl)                                                                                                   \
    !::flog::global().acceptsLevel(lvl)                                                                                \
        ? (void)0                                                                                                      \
        : ::flog::detail::voidify() & ::flog::global().log((lvl), __FILE__, __LINE__, FLOG_FUNCTION_NAME)
#define FLOG_DEBUG FLOG_AT(::flog::level::debug)
#define FLOG_INFO FLOG_AT(::flog::level::info)
#define FLOG_WARNING FLOG_AT(::flog::level::warning)
#define FLOG_ERROR FLOG_AT(::flog::level::error)
#define FLOG_CRITICAL FLOG_AT(::flog::level::critical)
#define FLOG_ALERT FLOG_AT(::flog::level::alert)
// throw FLOG_EXCEPTION("what failed") << flog::make_field("name", value);
#define FLOG_EXCEPTION(message) ::flog::exception(__FILE__, __LINE__, FLOG_FUNC, (message))
// A field named after the expression: FLOG_FIELD(port) is make_field("port", port).
#define FLOG_FIELD(expr) ::flog::make_field(#expr, (expr))
