/*
 * Turns Qt's messages into log records. Once installed, the bridge receives each message from Qt,
 * maps its type to a level and writes the text with its category. A fatal message then stops in an
 * attached debugger and aborts the process.
 */
#include "utils/qt_message_bridge.h"

#include "flog/flog.h"
#include "platform/debugger.h"

#include <cstdlib>

namespace utils {

int levelForQtMessage(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return flog::level::debug;
    case QtInfoMsg:
        return flog::level::info;
    case QtWarningMsg:
        return flog::level::warning;
    case QtCriticalMsg:
        return flog::level::error;
    case QtFatalMsg:
        return flog::level::critical;
    }
    return flog::level::debug;
}

void installQtMessageHandler()
{
    qInstallMessageHandler(qtMessageBridge);
}

void breakIfDebugged()
{
    if (platform::isDebuggerPresent())
        platform::debugBreak();
}

} // namespace utils

void qtMessageBridge(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner scope destroys the record before the fatal branch, since abort() runs no
        // destructors of locals.
        flog::record rec
            = flog::global_logger.log(utils::levelForQtMessage(type), context.file, context.line, context.function);
        rec << message << flog::make_field("category", context.category);
    }
    if (type == QtFatalMsg) {
        utils::breakIfDebugged();
        std::abort();
    }
}
