#include "app.h"
#include "masked_arguments.h"

#include "error/app_quietly_quit_exception.h"
#include "error/error.h"
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "orbelle.h"
#include "utils/build_info.h"
#include "utils/console.h"
#include "utils/environment.h"
#include "utils/log_outputs.h"
#include "utils/masking.h"
#include "utils/message_box.h"

#include <cstring>

namespace {

// A switch counts only as a whole argument, exactly as written (argv[0]
// included): "--console=1" or "--Console" do not.
bool hasSwitch(int argc, char** argv, const char* name)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

bool asksForHelpOrVersion(int argc, char** argv)
{
    for (const char* name : { "-h", "--help", "-?", "-v", "--version", "--help-all" }) {
        if (hasSwitch(argc, argv, name))
            return true;
    }
    return false;
}

// The application object needs a window system before it can parse the
// command line. X11 is preferred over Wayland (global keys, self-placed
// windows); help and version texts also work on a machine without a display.
void choosePlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && asksForHelpOrVersion(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

// Every argument as UTF-8 with whatever follows a token key cut off, so that
// no access token reaches a log.
static void printArgs(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << utils::maskTokens(QString::fromUtf8(argv[i]));
    FLOG_INFO << "program arguments" << flog::make_field("list", list.join(QLatin1Char(',')));
}

int main(int argc, char** argv)
{
    // Before anything slow: until then every local user can read the token
    // in /proc/<pid>/cmdline.
    const MaskedArguments arguments(argc, argv);
    registerOrbelleResources();

    QCoreApplication::setApplicationName(utils::appNameWithChannel());
    QCoreApplication::setApplicationVersion(QString::fromStdString(utils::version()));
    QCoreApplication::setOrganizationDomain(QString::fromStdString(utils::organizationDomain()));
    QCoreApplication::setOrganizationName(QString::fromStdString(utils::organizationName()));

    choosePlatform(argc, argv);

    const bool console = hasSwitch(argc, argv, "--console") || utils::isEnvFlagSet("ZEDIVA_CONSOLE");
    utils::attachOrCreateConsole(console);

    const bool nostdout = hasSwitch(argc, argv, "--nostdout") || utils::isEnvFlagSet("ZEDIVA_NO_STDOUT");
    if (!nostdout)
        flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));

    utils::createAndAddFileOutputHook(&flog::global_logger);

    FLOG_INFO << "launched application" << flog::make_field("name", QCoreApplication::applicationName())
              << flog::make_field("version", utils::version()) << flog::make_field("git", utils::gitDescribe());
    printArgs(argc, argv);

    int retVal = 0;
    try {
        App app(argc, argv, arguments);
        retVal = app.mainLoop();
        FLOG_INFO << "application gracefully shutdown" << FLOG_FIELD(retVal);
    } catch (const error::Error& e) {
        FLOG_ERROR << "runtime error in main" << flog::make_field("runtime error", e.what());
        utils::showWarningBox(e.title(), e.text());
        retVal = -2;
    } catch (const AppQuietlyQuitException&) {
        FLOG_INFO << "slave instance detected: quitting application";
        retVal = 0;
    } catch (const std::exception& e) {
        FLOG_ERROR << "exception in main" << flog::make_field("exception", e.what())
                   << flog::make_field("exception_type", "std::exception");
        utils::showWarningBox(QStringLiteral("Error"), QString::fromUtf8(e.what()));
        retVal = -1;
    }

    FLOG_INFO << "about to leave main()" << FLOG_FIELD(retVal);
    return retVal;
}
