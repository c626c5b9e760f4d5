// Logs into the file named by argv[1] through the Qt message bridge, floods
// the logger first, then dies on qFatal: the fatal record must still be in the
// file when the process aborts.
#include "flog/file_hook.h"
#include "flog/flog.h"
#include "utils/qt_message_bridge.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication app(argc, argv);
    flog::global_logger.addHook(std::make_unique<flog::file_hook>("fileout", argv[1]));
    utils::installQtMessageHandler();
    // Made before the flood: setting up a category reads the logging rules,
    // which can take long enough for the bucket to drain a token.
    QLoggingCategory category("child.cat");
    for (int i = 0; i < 600; ++i)
        FLOG_INFO << "filler " << i;
    qCCritical(category) << "dropped by the flood guard";
    qFatal("fatal from child %d", 42);
    return 0;
}
