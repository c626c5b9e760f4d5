#pragma once

#include <QString>

#include <memory>

namespace flog {
class logger;
class output_hook;
} // namespace flog

namespace utils {

// "<appNameWithChannel>-<yyyyMMdd-HHmm>-<launchId>.log": a new file per launch.
QString logFileName();
// The same for another program writing into the client's logs folder.
QString logFileName(const QString& appName);

// Creates the logs folder and adds the "fileout" hook to log. Failures become
// error records on the hooks that already exist; the client goes on without a
// log file. Never throws; does nothing for a null logger.
void createAndAddFileOutputHook(flog::logger* log);
// The same with the file named after appName (the updater's own log).
void createAndAddFileOutputHook(flog::logger* log, const QString& appName);

// The "outputdebugstring" hook.
std::unique_ptr<flog::output_hook> makeDebuggerOutputHook();
void addDebuggerOutputHook();

} // namespace utils
