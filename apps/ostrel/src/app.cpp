#include "app.h"

#include "error/app_corrupted_error.h"
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "utils/app_info.h"
#include "utils/environment.h"
#include "utils/identifiers.h"
#include "utils/log_outputs.h"
#include "utils/masking.h"
#include "utils/qt_message_bridge.h"

#include <QCommandLineParser>
#include <QQmlContext>
#include <QThread>
#include <QtQml>

namespace {
const QStringList kSecretKeys{QStringLiteral("token"), QStringLiteral("tokenhex")};
const QStringList kSecretKeysHexFirst{QStringLiteral("tokenhex"), QStringLiteral("token")};
} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv), orbelle_(this), engine_(this)
{
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));

    QCommandLineParser parser;
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("enable verbose logs (debug level)"));
    const QCommandLineOption dev(QStringLiteral("dev"), QStringLiteral("can enable dev mode"));
    const QCommandLineOption console(QStringLiteral("console"), QStringLiteral("enable console"));
    const QCommandLineOption noupdate(QStringLiteral("noupdate"), QStringLiteral("skip checking for updates"));
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("web launch url"), QStringLiteral("url"));
    const QCommandLineOption nosystemproxy(QStringLiteral("nosystemproxy"),
                                           QStringLiteral("disable use of system proxy"));
    const QCommandLineOption nocolor(QStringLiteral("nocolor"), QStringLiteral("disable stdout colors"));
    const QCommandLineOption nostdout(QStringLiteral("nostdout"), QStringLiteral("disable std out log output hook"));
    const QCommandLineOption autoaccepteula(QStringLiteral("autoaccepteula"),
                                            QStringLiteral("automatically accept the eula"),
                                            QStringLiteral("autoaccepteula"));
    for (const auto& option : {verbose, dev, console, noupdate, url, nosystemproxy, nocolor, nostdout, autoaccepteula})
        parser.addOption(option);
    parser.addHelpOption();
    parser.addVersionOption();
    // A parse error, --help and --version end the process here (exit 1 / 0).
    parser.process(*this);

    if (parser.isSet(verbose) || utils::isEnvFlagSet("ZEDIVA_VERBOSE")) {
        verboseLogging_ = true;
        flog::global_logger.setLevel(flog::level::debug);
    }

    FLOG_INFO << "application launching" << flog::make_field("obj", *this)
              << flog::make_field("launchId", utils::launchId());

    if (parser.isSet(nocolor)) {
        if (auto* hook = dynamic_cast<flog::stdout_hook*>(flog::global_logger.findHook("stdout")))
            hook->setColored(false);
    }
    utils::installQtMessageHandler();
    utils::addDebuggerOutputHook();

    const QString urlText = parser.value(url);
    const QUrl launchUrl(urlText, QUrl::TolerantMode);
    if (launchUrl.isValid() && !urlText.isEmpty()) {
        serviceUrl_ = launchUrl;
        FLOG_INFO << "got url string from command line" << flog::make_field("obj", *this)
                  << flog::make_field("url", utils::maskUrlQueryItems(launchUrl, kSecretKeys));
    } else if (!urlText.isEmpty()) {
        FLOG_WARNING << "invalid url given on command line"
                     << flog::make_field("urlString", utils::maskKeyValues(urlText, kSecretKeysHexFirst));
    }

    setQuitOnLastWindowClosed(false);
    qmlRegisterUncreatableType<AppInfo>("zediva", 1, 0, "AppInfo", QStringLiteral("Provided by the C++ side"));

    orbelle_.initializeEngine(&engine_);
    engine_.setOutputWarningsToStandardError(true);
    connect(&engine_, &QQmlApplicationEngine::objectCreated, this, &App::qmlObjectCreated);

    engine_.rootContext()->setContextProperty(QStringLiteral("appInfo"), new AppInfo(this));
    engine_.rootContext()->setContextProperty(QStringLiteral("App"), this);

    FLOG_DEBUG << "loading main qml" << flog::make_field("obj", *this);
    engine_.load(QUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode));
    if (rootObjectMissing_)
        throw error::AppCorruptedError();
    FLOG_DEBUG << "loading main qml completed" << flog::make_field("obj", *this);
}

App::~App()
{
    FLOG_DEBUG << "destroying app" << flog::make_field("obj", *this);
}

int App::mainLoop()
{
    FLOG_DEBUG << "starting main loop";
    return exec();
}

void App::shutdown()
{
    FLOG_INFO << "client shutdown initiated" << flog::make_field("obj", *this)
              << flog::make_field("already_quitting", quitting_);
    if (quitting_) {
        FLOG_INFO << "already trying to shutdown" << flog::make_field("obj", *this);
        return;
    }
    quitting_ = true;
    emit quittingChanged();
    checkedQuit();
}

void App::checkedQuit()
{
    if (!quitting_)
        return;
    // The meeting-service connection, the relay streams and the video threads
    // join this check as they arrive; until then nothing else must finish.
    FLOG_DEBUG << "checkQuit: everything ok! proceeding with shutdown" << flog::make_field("obj", *this);
    QCoreApplication::quit();
}

void App::qmlObjectCreated(QObject* object, const QUrl& url)
{
    FLOG_DEBUG << "qml object created" << flog::make_field("obj", *this) << flog::make_field("object", object)
               << flog::make_field("url", url.toString());
    if (!object)
        rootObjectMissing_ = true;
}

std::ostream& operator<<(std::ostream& os, const App&)
{
    return os << "App()";
}
