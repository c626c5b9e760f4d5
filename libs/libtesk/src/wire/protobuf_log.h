#pragma once

namespace utils {

// Routes protobuf's own log messages (parse failures such as invalid UTF-8 in
// a string field, which protobuf otherwise prints to stderr) into the global
// flog logger. Call once at start-up, before other threads use protobuf;
// calling it again is harmless.
void installProtobufLogHandler();

} // namespace utils
