// The client's application object under a test main that replaces the values
// it takes from its build: the build facts that decide update checks, the
// check intervals, the update engine and the log server. It then plays one
// scenario chosen by PROBE_SCENARIO and reports what it saw as lines
// "PROBE <what>" into the file PROBE_OUT (stdout when unset): a descriptor of
// their own, so that no report can land inside one of the client's log lines.
//
// Environment:
//   PROBE_ENVIRONMENT, PROBE_BUILD_NUMBER   build facts (default production, 5487)
//   PROBE_FIRST_MS, PROBE_LATER_MS          check intervals (default: the shipped ones)
//   PROBE_ENGINE, PROBE_HANDOVER            a scripted engine (ScriptedEngine); unset: the real one
//   PROBE_ENGINE_<n>                        the script of the n-th engine only
//   PROBE_MANIFEST, PROBE_TRANSFER_TIMEOUT_MS  the real engine's manifest address and stall time-out
//   PROBE_GRAYLOG_HOST, PROBE_GRAYLOG_PORT  the log server (default: the shipped one)
//   PROBE_RUN_MS                            when the probe shuts the client down (default 1500)
//   PROBE_OUT                               the file the reports are appended to

#include "app.h"
#include "scripted_engine.h"

#include "error/app_quietly_quit_exception.h"
#include "error/error.h"
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "orbelle.h"
#include "settings/dyn_settings.h"
#include "utils/build_info.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

QElapsedTimer sinceStart;
std::atomic<int> enginesMade { 0 };

int reportFd()
{
    static const int fd = [] {
        const QByteArray path = qgetenv("PROBE_OUT");
        return path.isEmpty() ? STDOUT_FILENO : ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    }();
    return fd;
}

// Engines report from the update thread as well: one write per line.
void report(const QString& text)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const QByteArray line = "PROBE " + text.toUtf8() + "\n";
    for (qsizetype done = 0; done < line.size();) {
        const auto n = ::write(reportFd(), line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

Setting* coreSetting(const char* key)
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (QQmlEngine* engine = qmlEngine(w)) {
            auto* settings = qobject_cast<DynSettings*>(
                engine->rootContext()->contextProperty(QStringLiteral("coreSettings")).value<QObject*>());
            if (settings)
                return settings->setting(QString::fromLatin1(key));
        }
    }
    return nullptr;
}

AppBuild probeBuild()
{
    AppBuild build = AppBuild::shipped();
    build.environment = qEnvironmentVariable("PROBE_ENVIRONMENT", QStringLiteral("production")).toStdString();
    build.buildNumber = envInt("PROBE_BUILD_NUMBER", 5487);
    build.updateTimings.firstCheckMs = envInt("PROBE_FIRST_MS", build.updateTimings.firstCheckMs);
    build.updateTimings.laterCheckMs = envInt("PROBE_LATER_MS", build.updateTimings.laterCheckMs);
    if (qEnvironmentVariableIsSet("PROBE_GRAYLOG_HOST"))
        build.graylogHost = qEnvironmentVariable("PROBE_GRAYLOG_HOST").toStdString();
    build.graylogPort = static_cast<quint16>(envInt("PROBE_GRAYLOG_PORT", build.graylogPort));

    const bool scripted = qEnvironmentVariableIsSet("PROBE_ENGINE");
    const auto steps = ScriptedEngine::parseSteps(qEnvironmentVariable("PROBE_ENGINE"));
    const auto handOver = ScriptedEngine::parseStatuses(qEnvironmentVariable("PROBE_HANDOVER"));
    build.createUpdater = [scripted, steps, handOver](const QUrl& manifestUrl) -> Updater* {
        const int number = ++enginesMade;
        report(QStringLiteral("engine %1 created at=%2 manifest=%3")
                   .arg(number)
                   .arg(sinceStart.elapsed())
                   .arg(manifestUrl.toString()));
        if (scripted) {
            const QByteArray own = "PROBE_ENGINE_" + QByteArray::number(number);
            return new ScriptedEngine(number,
                qEnvironmentVariableIsSet(own) ? ScriptedEngine::parseSteps(qEnvironmentVariable(own)) : steps,
                handOver, QThread::currentThread(), report);
        }
        Updater::WaitTimings timings;
        timings.transferTimeoutMs = envInt("PROBE_TRANSFER_TIMEOUT_MS", timings.transferTimeoutMs);
        const QUrl url
            = qEnvironmentVariableIsSet("PROBE_MANIFEST") ? QUrl(qEnvironmentVariable("PROBE_MANIFEST")) : manifestUrl;
        auto* engine = new Updater(url, Updater::Role::Client, timings);
        QObject::connect(engine, &QObject::destroyed,
            [number] { report(QStringLiteral("engine %1 destroyed at=%2").arg(number).arg(sinceStart.elapsed())); });
        return engine;
    };
    return build;
}

void watch(App& app)
{
    QObject::connect(&app, &App::updateStatusChanged, [&app] {
        report(QStringLiteral("status %1 version=%2")
                   .arg(QMetaEnum::fromType<Updater::UpdateStatus>().valueToKey(app.updateStatus()))
                   .arg(app.updateVersion()));
    });
    // The reason the meeting service will be told, as the shutdown begins.
    QObject::connect(&app, &App::quittingChanged, [&app] {
        std::ostringstream reason;
        reason << app.clientService()->shutdownReason();
        report(QStringLiteral("shutdown reason %1").arg(QString::fromStdString(reason.str())));
    });
}

// Runs `action` once, the first time the application's update status becomes `status`.
void onStatus(App& app, Updater::UpdateStatus status, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(&app, &App::updateStatusChanged, &app, [&app, status, action, done] {
        if (!*done && app.updateStatus() == status) {
            *done = true;
            action();
        }
    });
}

void play(App& app, const QByteArray& scenario)
{
    watch(app);
    if (scenario == "outdated") {
        app.checkServiceErrorCode(ServiceError::VersionOutdated);
    } else if (scenario == "outdated-twice") {
        app.checkServiceErrorCode(ServiceError::VersionOutdated);
        app.checkServiceErrorCode(ServiceError::VersionOutdated);
    } else if (scenario == "outdated-again") {
        // A second outdated-version error right after the first check's engine is gone.
        app.checkServiceErrorCode(ServiceError::VersionOutdated);
        QTimer::singleShot(envInt("PROBE_AGAIN_MS", 300), &app, [&app] {
            report(QStringLiteral("outdated again"));
            app.checkServiceErrorCode(ServiceError::VersionOutdated);
        });
    } else if (scenario == "update") {
        onStatus(app, Updater::UpdateReady, [&app] {
            report(QStringLiteral("starting update"));
            app.startUpdateProcess();
        });
    } else if (scenario == "update-before-ready") {
        onStatus(app, Updater::Checking, [&app] {
            report(QStringLiteral("starting update"));
            app.startUpdateProcess();
        });
    } else if (scenario == "update-without-engine") {
        report(QStringLiteral("starting update"));
        app.startUpdateProcess();
    } else if (scenario == "channel") {
        // Later, as a user's choice in the interface would come.
        onStatus(app, Updater::UpdateReady, [&app] {
            QTimer::singleShot(0, &app, [] {
                report(QStringLiteral("changing channel"));
                coreSetting("DeployChannel")->setValue(QStringLiteral("beta"));
            });
        });
    } else if (scenario == "log-server") {
        FLOG_INFO << "probe marker one";
        coreSetting("GraylogOutput")->setValue(false);
        FLOG_INFO << "probe marker two";
        coreSetting("GraylogOutput")->setValue(true);
        FLOG_INFO << "probe marker three";
        app.shutdown();
        return;
    } else if (scenario == "verbose") {
        FLOG_DEBUG << "probe debug before";
        coreSetting("VerboseLog")->setValue(false);
        FLOG_DEBUG << "probe debug after";
        report(QStringLiteral("verbose switched off"));
        coreSetting("VerboseLog")->setValue(true);
        FLOG_DEBUG << "probe debug again";
        app.shutdown();
        return;
    }
    QTimer::singleShot(envInt("PROBE_RUN_MS", 1500), &app, [&app] {
        report(QStringLiteral("run over"));
        app.shutdown();
    });
}

} // namespace

int main(int argc, char** argv)
{
    sinceStart.start();
    registerOrbelleResources();
    QCoreApplication::setApplicationName(utils::appNameWithChannel());
    QCoreApplication::setApplicationVersion(QString::fromStdString(utils::version()));
    flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));

    try {
        const MaskedArguments arguments(argc, argv);
        App app(argc, argv, arguments, probeBuild());
        const QByteArray scenario = qgetenv("PROBE_SCENARIO");
        QTimer::singleShot(0, &app, [&app, scenario] { play(app, scenario); });
        const int retVal = app.mainLoop();
        report(QStringLiteral("loop ended %1 engines=%2").arg(retVal).arg(enginesMade.load()));
        return retVal;
    } catch (const error::Error& e) {
        report(QStringLiteral("error %1 | %2").arg(e.title(), e.text()));
        return -2;
    } catch (const AppQuietlyQuitException&) {
        return 0;
    } catch (const std::exception& e) {
        report(QStringLiteral("exception %1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
}
