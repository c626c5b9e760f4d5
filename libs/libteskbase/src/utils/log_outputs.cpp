/*
 * Sets up where log records go. The file path joins the logs folder with a name built from program
 * name, start minute and launch id; the folder is created next, and the hook is then handed to the
 * caller's logger. A failure at either step becomes an error record and leaves the logger without
 * the file. The debugger hook goes straight to the global logger.
 */
#include "utils/log_outputs.h"

#include "flog/file_hook.h"
#include "flog/flog.h"
#include "flog/windebug_outputhook.h"
#include "utils/build_info.h"
#include "utils/identifiers.h"
#include "utils/paths.h"

#include <QDateTime>
#include <QDir>

namespace utils {

QString logFileName()
{
    return logFileName(appNameWithChannel());
}

QString logFileName(const QString& appName)
{
    // The three-argument arg() fills the places in one pass, so a "%2" inside appName is not
    // replaced. Launches within one minute differ by launch id alone.
    return QStringLiteral("%1-%2-%3.log")
        .arg(appName, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")),
            QString::fromStdString(launchId()));
}

void createAndAddFileOutputHook(flog::logger* log)
{
    createAndAddFileOutputHook(log, appNameWithChannel());
}

void createAndAddFileOutputHook(flog::logger* log, const QString& appName)
{
    if (!log)
        return;
    const QString folder = appDataPath(QStringLiteral("logs"));
    const QString path = QStringLiteral("%1/%2").arg(folder, logFileName(appName));
    if (!QDir().mkpath(folder)) {
        FLOG_ERROR << "Failed to create logs directory" << flog::make_field("directory", folder);
        return;
    }
    try {
        log->addHook(std::make_unique<flog::file_hook>("fileout", path.toStdString()));
    } catch (const std::exception&) {
        FLOG_ERROR << "Failed to add FileOutputHook" << flog::make_field("filepath", path);
    }
}

std::unique_ptr<flog::output_hook> makeDebuggerOutputHook()
{
    return std::make_unique<windebug_outputhook>();
}

void addDebuggerOutputHook()
{
    flog::global_logger.addHook(makeDebuggerOutputHook());
}

} // namespace utils
