#include "app.h"

#include "error/app_already_running_error.h"
#include "error/app_corrupted_error.h"
#include "error/app_not_responding_error.h"
#include "error/app_quietly_quit_exception.h"
#include "error/launch_link_not_taken_error.h"
#include "error/launch_link_refused_error.h"
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "graylog/graylog_output.h"
#include "qml/qml_registration.h"
#include "scene_renderer.h"
#include "service/launch_link.h"
#include "settings/core_settings.h"
#include "types/qml_module.h"
#include "utils/app_info.h"
#include "utils/build_info.h"
#include "utils/constants.h"
#include "utils/environment.h"
#include "utils/identifiers.h"
#include "utils/language.h"
#include "utils/log_outputs.h"
#include "utils/masking.h"
#include "utils/qt_message_bridge.h"
#include "utils/qt_printers.h"
#include "video/video_decoder.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QCommandLineParser>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlContext>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QtQml>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

const char* const App::currentEulaHash = "5c0f3e8a9b1d47e2a6f8c3b05d9e1a72";

namespace {

const QString eulaFolder = QStringLiteral("eula");
const QString eulaFilePrefix = QStringLiteral("eula");
constexpr int videoBufferPoolBytes = 209715200; // 200 MiB

// A deployment names its log server when it configures the build; without
// one the client makes no lookup at all.
const char* const shippedGraylogHost = OSTREL_GRAYLOG_HOST;

} // namespace

AppBuild AppBuild::shipped()
{
    AppBuild build;
    build.graylogHost = shippedGraylogHost;
    build.environment = utils::environment();
    build.buildNumber = utils::buildNumber();
    return build;
}

App::App(int& argc, char** argv, const MaskedArguments& arguments, AppBuild build)
    : QApplication(argc, argv)
    , build_(std::move(build))
    , orbelle_(this)
    , notificationManager_(false, this)
    , videoThreadManager_(this)
    , picturePacer_(this)
    , videoBufferPool_(videoBufferPoolBytes)
    , videoDeviceManager_(this)
    , streamManager_(this)
    , userModel_(this)
    , chatModel_(&userModel_, this)
    , roomModel_(this)
    , clientService_(&roomModel_, &userModel_, this)
    , updates_(build_, this)
    , masterSlave_(masterSlaveKey(), this, build_.singleInstanceTimings)
    , engine_(this)
{
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));
    // File-open events carry links handed to the application (eventFilter).
    installEventFilter(this);

    const CommandLine commandLine = parseCommandLine(argc, argv, arguments);
    setUpLogging(commandLine);
    const QUrl launchUrl = readLaunchLink(commandLine);
    loadSettingsAndLanguage();
    settleSingleInstance(launchUrl);
    // A link no client took (its updater killed, its relaunch dead) must not
    // keep the token on disk. Only the instance that runs gets here: while
    // another one runs, the link may be one it has just handed to its updater.
    if (!commandLine.handedOverUrl)
        Updater::discardHandedOverLink();
    applyStartSettings(commandLine, launchUrl);
    registerQml();
    createVoice();
    wireSubsystems();
    startSingleInstanceListener(launchUrl);
    loadQml();
    handleUpdateCheck(!commandLine.noUpdate);
}

// ---- start-up steps, in the order the constructor takes them

App::CommandLine App::parseCommandLine(int argc, char** argv, const MaskedArguments& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("enable verbose logs (debug level)"));
    const QCommandLineOption dev(QStringLiteral("dev"), QStringLiteral("can enable dev mode"));
    const QCommandLineOption console(QStringLiteral("console"), QStringLiteral("enable console"));
    const QCommandLineOption noupdate(QStringLiteral("noupdate"), QStringLiteral("skip checking for updates"));
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("web launch url"), QStringLiteral("url"));
    const QCommandLineOption nosystemproxy(
        QStringLiteral("nosystemproxy"), QStringLiteral("disable use of system proxy"));
    const QCommandLineOption nocolor(QStringLiteral("nocolor"), QStringLiteral("disable stdout colors"));
    const QCommandLineOption nostdout(QStringLiteral("nostdout"), QStringLiteral("disable std out log output hook"));
    const QCommandLineOption autoaccepteula(QStringLiteral("autoaccepteula"),
        QStringLiteral("automatically accept the eula"), QStringLiteral("autoaccepteula"));
    const QCommandLineOption handoverurl(
        QStringLiteral("handoverurl"), QStringLiteral("take the web launch url the updater handed over"));
    for (const auto& option :
        { verbose, dev, console, noupdate, url, nosystemproxy, nocolor, nostdout, autoaccepteula, handoverurl })
        parser.addOption(option);
    parser.addHelpOption();
    parser.addVersionOption();
    // A parse error, --help and --version end the process here (exit 1 / 0).
    // The parser reads the arguments as given: argv shows them masked.
    parser.process(arguments.arguments(argc, argv));

    CommandLine commandLine;
    commandLine.verbose = parser.isSet(verbose) || utils::isEnvFlagSet("ZEDIVA_VERBOSE");
    commandLine.dev = parser.isSet(dev) || utils::isEnvFlagSet("ZEDIVA_DEV_MODE");
    commandLine.noUpdate = parser.isSet(noupdate);
    commandLine.noColor = parser.isSet(nocolor);
    commandLine.autoAcceptEula = parser.isSet(autoaccepteula);
    commandLine.handedOverUrl = parser.isSet(handoverurl);
    commandLine.url = parser.value(url);
    return commandLine;
}

void App::setUpLogging(const CommandLine& commandLine)
{
    if (commandLine.verbose)
        setVerboseLogging(true);
    createGraylogOutput();

    FLOG_INFO << "application launching" << flog::make_field("obj", *this)
              << flog::make_field("launchId", utils::launchId());

    if (commandLine.dev) {
        FLOG_WARNING << "dev mode is enabled" << flog::make_field("obj", *this);
        devMode_ = true;
        emit devModeChanged();
    }

    videoDeviceManager_.setScreenDevicesEnabled(true);
    if (commandLine.noColor)
        setStdoutColors(false);
    utils::installQtMessageHandler();
    utils::addDebuggerOutputHook();
}

QUrl App::readLaunchLink(const CommandLine& commandLine)
{
    // The updater's link is the one to join; an older one on the command line
    // shows only masked there.
    const QString urlText
        = commandLine.handedOverUrl ? Updater::takeHandedOverLink().toString(QUrl::FullyEncoded) : commandLine.url;
    // An empty text parses as a valid, empty URL: it is no link.
    if (urlText.isEmpty())
        return QUrl();
    const QUrl launchUrl(urlText, QUrl::TolerantMode);
    if (launchUrl.isValid()) {
        FLOG_INFO << "got url string from command line" << flog::make_field("obj", *this)
                  << flog::make_field("url", utils::maskTokens(launchUrl));
    } else {
        FLOG_WARNING << "invalid url given on command line"
                     << flog::make_field("urlString", utils::maskTokens(urlText));
    }
    return launchUrl;
}

void App::loadSettingsAndLanguage()
{
    coreSettings_ = createCoreSettings();

    connect(coreSetting("Language"), &Setting::valueChanged, [this](QVariant) { setLocale(); });
    if (coreSetting("Language")->value().toString().isEmpty())
        coreSetting("Language")->setValue(utils::systemLanguageCode());
    setLocale();
}

void App::settleSingleInstance(const QUrl& launchUrl)
{
    try {
        while (!masterSlave_.master()) {
            // The running client is on its way out and takes no link, and it did not end within
            // the wait: it hangs. Told "already running", the user would wait for a room that
            // never opens.
            if (masterSlave_.endingMasterHung()) {
                FLOG_WARNING << "the running client is ending but does not end: giving up"
                             << flog::make_field("obj", *this) << flog::make_field("link", isLink(launchUrl));
                throw error::AppNotRespondingError("the running client is ending but does not end");
            }
            if (!isLink(launchUrl))
                throw AppAlreadyRunningException();
            handOverLaunchLink(launchUrl);
            // The running client is ending without the link: this start takes its place, or
            // hands the link to whichever start took it first.
            masterSlave_.takeOver();
        }
        appRunningMutex_ = utils::createAppRunningMutex(utils::appMutexName());
    } catch (const AppAlreadyRunningException& e) {
        throw error::AppAlreadyRunningError(e.what());
    }
}

void App::handOverLaunchLink(const QUrl& launchUrl)
{
    // Judged here as the running client would judge it: a link it cannot use
    // would otherwise vanish with no word to the user who clicked it.
    const LaunchLink link = LaunchLink::parse(launchUrl);
    if (link.refusal == LaunchLink::Unusable) {
        FLOG_WARNING << link.refusalMessage() << flog::make_field("obj", *this)
                     << flog::make_field("problem", link.problem)
                     << flog::make_field("url", utils::maskTokens(launchUrl));
        throw error::LaunchLinkRefusedError(link.refusalMessage(), link.problem);
    }
    const QString text = launchUrl.toString();
    const int bytes = text.toUtf8().size();
    if (bytes > MasterSlave::maxMessageBytes) {
        FLOG_WARNING << "launch link too long to hand over to the running client" << flog::make_field("obj", *this)
                     << flog::make_field("bytes", bytes) << flog::make_field("limit", MasterSlave::maxMessageBytes);
        throw error::LaunchLinkRefusedError("launch link too long to hand over to the running client",
            QStringLiteral("it is %1 bytes long, and a running client takes links of at most %2 bytes")
                .arg(bytes)
                .arg(MasterSlave::maxMessageBytes));
    }
    switch (masterSlave_.handOver(text)) {
    case MasterSlave::HandOver::Taken:
        throw AppQuietlyQuitException();
    case MasterSlave::HandOver::NotTaken:
        // Ending quietly would leave the user waiting for a room that never opens.
        FLOG_WARNING << "the running client did not take the launch link: telling the user"
                     << flog::make_field("obj", *this);
        throw error::LaunchLinkNotTakenError("the running client did not take the launch link in time");
    case MasterSlave::HandOver::MasterEnding:
        break;
    }
    FLOG_INFO << "the running client is ending and did not take the link: starting in its place"
              << flog::make_field("obj", *this);
}

void App::applyStartSettings(const CommandLine& commandLine, const QUrl& launchUrl)
{
    if (commandLine.autoAcceptEula)
        acceptEula();

    setGraylogLogging(coreSetting("GraylogOutput")->value().toBool());
    connect(coreSetting("GraylogOutput"), &Setting::valueChanged,
        [this](QVariant value) { setGraylogLogging(value.toBool()); });
    if (isLink(launchUrl) && graylog_output::isInternalCompanyLink(launchUrl))
        coreSetting("GraylogOutput")->setValue(true);

    if (commandLine.verbose)
        coreSetting("VerboseLog")->setValue(true);
    connect(coreSetting("VerboseLog"), &Setting::valueChanged,
        [this](QVariant value) { setVerboseLogging(value.toBool()); });
    setVerboseLogging(coreSetting("VerboseLog")->value().toBool());

    MarlixStream::setAccessToken(coreSetting("RelayAccessToken")->value().toString());
}

void App::registerQml()
{
    // Constructing a TLS socket initialises Qt's TLS support on the main thread.
    delete new QSslSocket;
    setQuitOnLastWindowClosed(false);

    qmlRegisterUncreatableType<AppInfo>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "AppInfo",
        QString::fromLatin1(qml_reason::providedByCppSide));
    registerQmlTypes();

    connect(coreSetting("DeployChannel"), &Setting::valueChanged,
        [this](QVariant value) { setDeployChannel(value.toString()); });
    setDeployChannel(coreSetting("DeployChannel")->value().toString());
}

void App::createVoice()
{
    // The device manager needs the voice client; both managers keep the first
    // instance as the process-wide one.
    ts3Client_ = new TS3Client(this);
    audioConnectionManager_ = new AudioConnectionManager(AudioConnectionManager::Lib_TS3, this);
    audioDeviceManager_ = new AudioDeviceManager(this);
    audioDeviceManager_->setVADLevel(coreSetting("VoiceActivationLevel")->value().toFloat());

    StreamManager::initializeMarlixCertificates(true);
}

void App::wireSubsystems()
{
    connect(&updates_, &UpdateScheduler::statusChanged, this, &App::updateStatusChanged);
    connect(&updates_, &UpdateScheduler::versionChanged, this, &App::updateVersionChanged);
    connect(&updates_, &UpdateScheduler::progressChanged, this, &App::updateDownloadProgressChanged);
    // Only now is the update certain: the meeting service hears "updating"
    // for a client that really goes away to update, never for one whose
    // hand-over was refused or failed.
    connect(&updates_, &UpdateScheduler::updateStarted, this, [this] {
        clientService_.prepareForUpdate();
        shutdown();
    });
    connect(&streamManager_, &StreamManager::ecoModeChanged, &userModel_, &UserModel::refreshUserStreams);
    connect(&streamManager_, &StreamManager::allStreamsDestroyed, this, &App::checkedQuit);
    connect(&videoThreadManager_, &VideoThreadManager::threadFinished, this, &App::checkedQuit);
    connect(&userModel_, &UserModel::mutedUsersChanged, ts3Client_, &TS3Client::userMuteList);
    connect(
        audioConnectionManager_, &AudioConnectionManager::userTalkStatusChanged, &userModel_, &UserModel::userTalking);
    connect(audioConnectionManager_, &AudioConnectionManager::allTalkStopped, &userModel_, &UserModel::clearTalking);
    connect(
        audioDeviceManager_, &AudioDeviceManager::pushToTalkActiveChanged, ts3Client_, &TS3Client::setPushToTalkActive);
    connect(this, &App::serviceUrlChanged, &clientService_, &ClientService::setServiceUrl);
    connect(coreSetting("VoiceActivationLevel"), &Setting::valueChanged, audioDeviceManager_,
        &AudioDeviceManager::setVADVariant);
    connect(&clientService_, &ClientService::newChatMsgs, &chatModel_, &ChatModel::addChatMsgs);
    connect(&clientService_, &ClientService::connectedChanged, &chatModel_, &ChatModel::clearMsgs);
    connect(&clientService_, &ClientService::shutdownCompleted, this, &App::checkedQuit);
    connect(&clientService_, &ClientService::errorCodeChanged, this, &App::checkServiceErrorCode);
    connect(&masterSlave_, &MasterSlave::newWrite, &clientService_,
        [this](QString text) { clientService_.setServiceUrl(QUrl(text, QUrl::TolerantMode)); });

    connect(&terminationSignals_, &TerminationSignals::received, this, [this](int signalNumber) {
        FLOG_INFO << "termination signal received" << flog::make_field("obj", *this)
                  << flog::make_field("signal", signalNumber);
        shutdown();
    });
}

void App::startSingleInstanceListener(const QUrl& launchUrl)
{
    masterSlave_.start();
    // Straight to the service client, never through the channel: the channel
    // takes no link longer than 999 bytes, and a link written there could
    // overwrite one that a second start has just handed over.
    if (masterSlave_.master() && isLink(launchUrl))
        clientService_.setServiceUrl(launchUrl);
}

// Qt Quick aborts the whole process when it cannot make an OpenGL context,
// as on a remote or virtual display without GL or on the offscreen platform:
// its software renderer draws instead. Where the only OpenGL is Mesa's
// software rasteriser (virtual and remote desktops), the software renderer is
// also the cheaper one: a call there cost 1.1 cores with OpenGL against a
// quarter of one (bench_call), drawing the same. Returns whether the windows
// draw with the software renderer.
bool App::chooseSceneGraphBackend()
{
    const QString forced = qEnvironmentVariable("OSTREL_RENDERER");
    QString glRenderer;
    // A renderer the user or a test chose through Qt stays.
    std::optional<scene_renderer::Decision> decision = scene_renderer::fromQtVariables(
        qEnvironmentVariable("QMLSCENE_DEVICE"), qEnvironmentVariable("QT_QUICK_BACKEND"));
    if (!decision) {
        if (!forced.isEmpty() && !scene_renderer::isKnownName(forced))
            FLOG_WARNING << "unknown renderer asked for: choosing as without" << flog::make_field("obj", *this)
                         << flog::make_field("OSTREL_RENDERER", forced);
        QOpenGLContext probe;
        const bool contextMade = probe.create();
        // Forced to software, the GL renderer's name is not needed: no context
        // is made current then.
        if (contextMade && forced.trimmed().toLower() != QLatin1String("software")) {
            QOffscreenSurface surface;
            surface.setFormat(probe.format());
            surface.create();
            if (probe.makeCurrent(&surface)) {
                glRenderer
                    = QString::fromLatin1(reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER)));
                probe.doneCurrent();
            }
        }
        decision = scene_renderer::decide(forced, contextMade, glRenderer);
        if (decision->choice == scene_renderer::Choice::Software)
            QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
    const bool software = decision->choice == scene_renderer::Choice::Software;
    FLOG_INFO << "scene renderer chosen" << flog::make_field("obj", *this)
              << flog::make_field("renderer", software ? "software" : "opengl")
              << flog::make_field("reason", decision->reason) << flog::make_field("gl_renderer", glRenderer)
              << flog::make_field("platform", platformName());
    return software;
}

void App::loadQml()
{
    // Decided once, before the first window and the first picture: the
    // renderer cannot change afterwards, and what follows depends on it.
    const bool software = chooseSceneGraphBackend();
    // The software renderer draws a frame on this thread for each picture
    // presented apart: the pacer gathers the pictures that arrive close
    // together. With OpenGL Qt Quick draws at the display's pace (on a render
    // thread of its own where the driver allows), taking whatever arrived
    // since its last frame into the next: a held picture would only be late.
    picturePacer_.setGathering(software);
    // Creation in slices between frames pays where frames are drawn on this
    // thread; with OpenGL a slice would hold the frames the render thread
    // waits to synchronise, and Qt's own controller (which a window installs
    // when the engine has none) fits creation around them. Before the first
    // window.
    if (software)
        engine_.setIncubationController(&incubationController_);
    orbelle_.initializeEngine(&engine_);
    engine_.setOutputWarningsToStandardError(true);
    connect(&engine_, &QQmlApplicationEngine::objectCreated, this, &App::qmlObjectCreated);

    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(QStringLiteral("userModel"), &userModel_);
    context->setContextProperty(QStringLiteral("roomModel"), &roomModel_);
    context->setContextProperty(QStringLiteral("chatModel"), &chatModel_);
    context->setContextProperty(QStringLiteral("streamManager"), &streamManager_);
    context->setContextProperty(QStringLiteral("videoDeviceManager"), &videoDeviceManager_);
    context->setContextProperty(QStringLiteral("appInfo"), new AppInfo(this));
    context->setContextProperty(QStringLiteral("App"), this);
    context->setContextProperty(QStringLiteral("audioConnectionManager"), audioConnectionManager_);
    context->setContextProperty(QStringLiteral("audioDeviceManager"), audioDeviceManager_);
    context->setContextProperty(QStringLiteral("coreSettings"), coreSettings_.get());
    context->setContextProperty(QStringLiteral("notificationManager"), &notificationManager_);

    FLOG_DEBUG << "loading main qml" << flog::make_field("obj", *this);
    engine_.load(QUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode));
    if (rootObjectMissing_ || engine_.rootObjects().isEmpty())
        throw error::AppCorruptedError();
    FLOG_DEBUG << "loading main qml completed" << flog::make_field("obj", *this);
}

bool App::isLink(const QUrl& launchUrl)
{
    return !launchUrl.isEmpty() && launchUrl.isValid();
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

std::unique_ptr<DynSettings> App::createCoreSettings()
{
    return core_settings::create();
}

Setting* App::coreSetting(const char* key) const
{
    Setting* setting = coreSettings_ ? coreSettings_->setting(QString::fromLatin1(key)) : nullptr;
    Q_ASSERT(setting);
    return setting;
}

QString App::masterSlaveKey()
{
    return QStringLiteral("%1_unique_memory_name_%2")
        .arg(QString::fromStdString(utils::appName()), QString::fromStdString(utils::environment()));
}

QUrl App::updateManifestUrl(const QString& channel)
{
    return UpdateScheduler::manifestUrl(channel);
}

// ---- shutdown, events and errors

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
    // First: a start from now on waits for this process to end and opens its
    // own room, where a hand-over to us would be dropped.
    masterSlave_.resign();
    clientService_.shutdown();
    userModel_.shutdown();
    streamManager_.shutdown();
    checkedQuit();
}

void App::checkedQuit()
{
    if (!quitting_)
        return;
    if (!streamManager_.isShutdownComplete()) {
        FLOG_DEBUG << "checkQuit: streamManager not done yet" << flog::make_field("obj", *this);
        return;
    }
    if (!clientService_.isShutdownComplete()) {
        FLOG_DEBUG << "checkQuit: clientService shutdown not completed yet" << flog::make_field("obj", *this);
        return;
    }
    if (videoThreadManager_.hasRunningThreads()) {
        FLOG_DEBUG << "checkQuit: videoThreadManager not done yet" << flog::make_field("obj", *this);
        return;
    }
    FLOG_DEBUG << "checkQuit: everything ok! proceeding with shutdown" << flog::make_field("obj", *this);
    QCoreApplication::quit();
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (!url.isEmpty()) {
            serviceUrl_ = url;
            FLOG_INFO << "received url in eventFilter" << flog::make_field("obj", *this)
                      << flog::make_field("url", utils::maskTokens(url));
            emit serviceUrlChanged(serviceUrl_);
        }
    }
    Q_UNUSED(watched)
    // Never consumed: the event goes on to its normal handling.
    return false;
}

void App::qmlObjectCreated(QObject* object, const QUrl& url)
{
    FLOG_DEBUG << "qml object created" << flog::make_field("obj", *this) << flog::make_field("object", object)
               << flog::make_field("url", url.toString());
    if (!object)
        rootObjectMissing_ = true;
    // The start-up benchmark times process start to the main window's first shown frame; frameSwapped comes
    // from the render thread, hence the atomic one-shot and a direct write.
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (window && qEnvironmentVariableIsSet("OSTREL_LOG_FIRST_FRAME")) {
        auto logged = std::make_shared<std::atomic_bool>(false);
        connect(
            window, &QQuickWindow::frameSwapped, window,
            [logged] {
                if (!logged->exchange(true))
                    std::fputs("ostrel: first frame of the main window\n", stderr);
            },
            Qt::DirectConnection);
    }
    // The call benchmark weighs the frames the window draws against the
    // pictures that arrive; each line carries the steady clock, which is the
    // benchmark's monotonic clock on this platform, so rates need no guess
    // at when a line was read.
    if (window && qEnvironmentVariableIsSet("OSTREL_LOG_FRAME_COUNTS")) {
        auto frames = std::make_shared<std::atomic<quint64>>(0);
        connect(
            window, &QQuickWindow::frameSwapped, window, [frames] { frames->fetch_add(1); }, Qt::DirectConnection);
        auto* timer = new QTimer(window);
        connect(timer, &QTimer::timeout, window, [frames] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "ostrel: frame counts at %lld ms: drawn %llu, pictures %llu\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                static_cast<unsigned long long>(frames->load()),
                static_cast<unsigned long long>(VideoDecoder::picturesPresented()));
        });
        timer->start(1000);
    }
}

// ---- small services for QML

bool App::isOSDPIAware() const
{
    // The Windows version check has no meaning here: the "version unknown" answer.
    return true;
}

QPoint App::globalMousePos() const
{
    return QCursor::pos();
}

void App::resetCoreSettings()
{
    coreSettings_->reset();
    acceptEula();
}

void App::checkServiceErrorCode(ServiceError::Code errorCode)
{
    if (errorCode == ServiceError::VersionOutdated)
        checkUpdates();
}

void App::setStdoutColors(bool colored)
{
    if (auto* hook = dynamic_cast<flog::stdout_hook*>(flog::global_logger.findHook("stdout")))
        hook->setColored(colored);
}

void App::setDeployChannel(const QString& channel)
{
    updates_.setChannel(channel);
}

// ---- logging switches

void App::createGraylogOutput()
{
    const std::string& host = build_.graylogHost;
    if (host.empty()) {
        FLOG_DEBUG << "graylog server info is missing" << flog::make_field("obj", *this)
                   << flog::make_field("server", host) << flog::make_field("port", build_.graylogPort);
        return;
    }
    FLOG_DEBUG << "set graylog server" << flog::make_field("obj", *this) << flog::make_field("server", host)
               << flog::make_field("port", build_.graylogPort);
    // A server that does not resolve is logged there; the client runs without it.
    graylog_output::addTo(
        flog::global_logger, host, build_.graylogPort, graylog_output::defaultFacility, utils::environment());
}

void App::setGraylogLogging(bool enabled)
{
    if (enabled == graylogLogging_)
        return;
    graylogLogging_ = enabled;
    if (!graylog_output::setEnabledIn(flog::global_logger, enabled))
        return;
    FLOG_DEBUG << "graylog hook enable changed" << flog::make_field("obj", *this)
               << flog::make_field("enabled", enabled);
}

void App::setVerboseLogging(bool enabled)
{
    if (enabled == verboseLogging_)
        return;
    verboseLogging_ = enabled;
    flog::global_logger.setLevel(enabled ? flog::level::debug : flog::level::info);
    // At info level, so that switching verbose logging off is still on record.
    FLOG_INFO << "verbose logging changed" << flog::make_field("obj", *this)
              << flog::make_field("verbose", enabled ? "enabled" : "disable");
}

// ---- EULA and language

bool App::eulaAccepted() const
{
    return coreSettings_ && coreSetting("AcceptedEulaHash")->value().toString() == QLatin1String(currentEulaHash);
}

void App::acceptEula()
{
    if (eulaAccepted())
        return;
    coreSetting("AcceptedEulaHash")->setValue(QString::fromLatin1(currentEulaHash));
    emit eulaAcceptedChanged();
}

QString App::eulaText(QString lang) const
{
    const QString folder = QStringLiteral("%1/%2").arg(applicationDirPath(), eulaFolder);
    const QString filename = QStringLiteral("%1/%2-%3.html").arg(folder, eulaFilePrefix, lang);
    // The code becomes part of a path: only a plain language code may.
    static const QRegularExpression languageCode(QStringLiteral("^[a-z]{2,3}$"));
    QFile file(filename);
    if (!languageCode.match(lang).hasMatch() || !file.open(QIODevice::ReadOnly)) {
        FLOG_ERROR << "failed to read the eula file from disk" << flog::make_field("obj", *this)
                   << flog::make_field("filename", filename)
                   << flog::make_field("exists", languageCode.match(lang).hasMatch() && QFileInfo::exists(filename));
        return QString();
    }
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

void App::setLocale()
{
    Setting* language = coreSetting("Language");
    if (language->value().toString().isEmpty())
        language->setValue(utils::systemLanguageCode());
    const QString catalog = QStringLiteral(":/ostrel-%1").arg(language->value().toString());
    if (!translator_.load(catalog)) {
        FLOG_DEBUG << "could not load language file" << flog::make_field("obj", *this)
                   << flog::make_field("language file", catalog);
        translator_.load(QStringLiteral(":/ostrel-en"));
    }
    installTranslator(&translator_);
    emit languageChanged();
}

// ---- update scheduling, forwarded to the scheduler

void App::handleUpdateCheck(bool allowed)
{
    updates_.handleUpdateCheck(allowed);
}

void App::startUpdateTimer()
{
    updates_.startUpdateTimer();
}

void App::checkUpdates()
{
    updates_.checkUpdates();
}

void App::startUpdateProcess()
{
    updates_.startUpdateProcess(clientService_.serviceUrl());
}

std::ostream& operator<<(std::ostream& os, const App&)
{
    return os << "App()";
}
