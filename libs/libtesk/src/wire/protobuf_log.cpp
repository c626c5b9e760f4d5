/*
 * Passes protobuf's own log messages to the global flog logger: the installed handler translates
 * the level, asks the logger whether it takes that level, and builds a record only if it does.
 */
#include "wire/protobuf_log.h"

#include "flog/flog.h"

#include <google/protobuf/stubs/logging.h>

namespace utils {

namespace {

int flogLevel(google::protobuf::LogLevel level)
{
    switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
        return flog::level::info;
    case google::protobuf::LOGLEVEL_WARNING:
        return flog::level::warning;
    case google::protobuf::LOGLEVEL_ERROR:
        return flog::level::error;
    case google::protobuf::LOGLEVEL_FATAL:
        return flog::level::critical;
    }
    // A value outside the four cases counts as an error.
    return flog::level::error;
}

void toFlog(google::protobuf::LogLevel level, const char* filename, int line, const std::string& message)
{
    const int lvl = flogLevel(level);
    if (!flog::global().acceptsLevel(lvl))
        return;
    // The record's site is protobuf's own source line, which tells more than ours would.
    flog::global().log(lvl, filename, line, "google::protobuf") << message << flog::make_field("source", "protobuf");
}

} // namespace

// The handler is process-wide and a plain function without state, so installing it again just sets
// the same pointer.
void installProtobufLogHandler()
{
    google::protobuf::SetLogHandler(&toFlog);
}

} // namespace utils
