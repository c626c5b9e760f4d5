// The client's application object under a test main: it builds the real App
// with a plain test window as its QML root, then plays one scenario chosen by
// the environment variable PROBE_SCENARIO and reports what it saw as lines
// "PROBE <what>" on stdout, beside the client's own log lines.

#include "app.h"

#include "error/app_quietly_quit_exception.h"
#include "error/error.h"
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "orbelle.h"
#include "settings/dyn_settings.h"
#include "sliced_incubation_controller.h"
#include "utils/build_info.h"
#include "video/picture_pacer.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"
#include "voice/ts3_device_handler.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Flushes after each line because stdout may be a pipe, which stdio buffers in blocks: a test
// waiting for a line would not see it while the client runs. The text is an argument to the
// format, so percent signs in a reported link print as they are.
void report(const QString& text)
{
    std::printf("PROBE %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Finds the QML engine through the first top-level window that has one, so it works only once the
// main QML is loaded; before that it returns null.
QQmlContext* rootContext()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* w : windows)
        if (QQmlEngine* engine = qmlEngine(w))
            return engine->rootContext();
    return nullptr;
}

// Null has three causes: no QML root yet, no property of that name, or an object that is not a T.
// Asking for plain QObject, as the context report does, leaves only the first two.
template <typename T> T* contextObject(const char* name)
{
    QQmlContext* context = rootContext();
    return context ? qobject_cast<T*>(context->contextProperty(QString::fromLatin1(name)).value<QObject*>()) : nullptr;
}

void reportContextProperties()
{
    // The test checks for the same names one by one, so a context object added or renamed here has
    // to change there too.
    for (const char* name :
        { "userModel", "roomModel", "chatModel", "streamManager", "videoDeviceManager", "appInfo", "App",
            "audioConnectionManager", "audioDeviceManager", "coreSettings", "notificationManager", "orbelleUtils" })
        report(QStringLiteral("context %1 %2").arg(name).arg(contextObject<QObject>(name) ? "set" : "missing"));
}

void playLanguage(App& app)
{
    auto* settings = contextObject<DynSettings>("coreSettings");
    int changes = 0;
    QObject::connect(&app, &App::languageChanged, [&changes] { ++changes; });
    report(QStringLiteral("language start %1 %2")
               .arg(settings->setting("Language")->value().toString(), QCoreApplication::translate("app", "tr_error")));
    // With "xx,swg,en" this makes three rounds and three report lines. When the variable is unset
    // the split gives an empty list, and only the start line above is printed.
    for (const QString& code : qEnvironmentVariable("PROBE_LANGUAGES").split(',', Qt::SkipEmptyParts)) {
        // The counter runs on across all codes; subtracting its value from before the change
        // leaves just the signals this code caused.
        const int before = changes;
        settings->setting("Language")->setValue(code);
        report(QStringLiteral("language %1 %2 signals=%3")
                   .arg(code, QCoreApplication::translate("app", "tr_error"))
                   .arg(changes - before));
    }
}

void playEula(App& app)
{
    int changes = 0;
    QObject::connect(&app, &App::eulaAcceptedChanged, [&changes] { ++changes; });
    report(QStringLiteral("eula accepted-at-start %1").arg(flag(app.eulaAccepted())));
    app.acceptEula();
    // The second acceptance changes nothing and must stay silent: the test expects signals=1 after
    // both calls.
    app.acceptEula();
    report(QStringLiteral("eula accepted %1 signals=%2").arg(flag(app.eulaAccepted())).arg(changes));
    app.resetCoreSettings();
    report(QStringLiteral("eula after-reset %1").arg(flag(app.eulaAccepted())));
    // The test expects a text for "de" and "en", ten characters for "nul", and an empty text for
    // the other three: an unknown language, a path and a code in capitals.
    for (const char* lang : { "de", "en", "fr", "nul", "../eula/eula-de", "DE" }) {
        const QString text = app.eulaText(QString::fromLatin1(lang));
        // The heading, or the whole text when it has none (the cut fixture).
        const int h1 = text.indexOf(QLatin1String("<h1>"));
        // For "<h1>Abc</h1>" starting at 10 the closing tag is at 17, so this takes 17 - 10 - 4 =
        // 3 characters from position 14: "Abc".
        const QString shown = h1 < 0 ? text : text.mid(h1 + 4, text.indexOf(QLatin1String("</h1>")) - h1 - 4);
        report(QStringLiteral("eula text %1 %2 [%3]").arg(lang).arg(text.size()).arg(shown));
    }
}

// What the renderer the client settled on decides: which incubation
// controller the engine runs, and whether the application's pacer holds a
// picture of a stream whose pace it knows (its second, 40 ms after the first).
void playRenderer(App& app)
{
    QQuickWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        window = window ? window : qobject_cast<QQuickWindow*>(w);
    const bool software = window && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    report(QStringLiteral("renderer %1").arg(software ? "software" : "opengl"));
    QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
    // QQmlIncubationController is not a QObject, so qobject_cast cannot be used to tell the
    // controllers apart.
    const bool sliced = engine && dynamic_cast<SlicedIncubationController*>(engine->incubationController()) != nullptr;
    report(QStringLiteral("incubation %1").arg(sliced ? "sliced" : "qt"));

    PicturePacer* pacer = PicturePacer::instance();
    if (!pacer) {
        report(QStringLiteral("pacer missing"));
        app.shutdown();
        return;
    }
    // Only the address matters, as the key of the stream. It is static because the timer below
    // submits and withdraws under the same key after this function has returned.
    static const int stream = 0;
    // Shared with the callbacks, which can run after this function has returned.
    auto shown = std::make_shared<int>(0);
    pacer->submit(&stream, [shown] { ++*shown; });
    QTimer::singleShot(40, &app, [&app, pacer, shown] {
        pacer->submit(&stream, [shown] { ++*shown; });
        // Read straight after the second submit: 2 means that both callbacks have run, the second
        // within submit itself; with 1 the second picture is still waiting.
        report(QStringLiteral("pacer second picture %1").arg(*shown == 2 ? "at once" : "held"));
        pacer->withdraw(&stream);
        app.shutdown();
    });
}

// Runs one scenario inside the event loop. A scenario has to bring about the shutdown itself, at
// once or from a timer; "busy-start" and an empty or unknown name leave the client running until
// the test sends it a signal.
void play(App& app, const QByteArray& scenario)
{
    // Comes first in every scenario, so a test can take the absence of these lines as proof that a
    // start never got as far as its event loop.
    reportContextProperties();
    if (scenario == "quit") {
        app.shutdown();
    } else if (scenario == "quit-twice") {
        app.shutdown();
        app.shutdown();
    } else if (scenario == "hold") {
        // A relay downstream and an encoder thread still running at shutdown.
        StreamManager::instance()->newDownstreamStream(QUrl("https://relay.test:8888/stream-1"));
        auto* encoder = new QObject;
        VideoThreadManager::instance()->assignEncoderToThread(encoder);
        app.shutdown();
        // Fires only if the loop is still alive 500 ms after the shutdown began, which is what the
        // unreleased encoder is there to ensure.
        QTimer::singleShot(500, [encoder] {
            report(QStringLiteral("releasing encoder"));
            QMetaObject::invokeMethod(encoder, &QObject::deleteLater);
        });
    } else if (scenario == "shutdown-hangs") {
        // An encoder thread that is never released: the client resigns its single-instance role,
        // as every shutdown does first, and then never ends.
        VideoThreadManager::instance()->assignEncoderToThread(new QObject);
        app.shutdown();
    } else if (scenario == "busy-start") {
        // A client whose start-up keeps its main thread busy until the test says so: whatever is
        // handed over meanwhile waits.
        const QString until = qEnvironmentVariable("PROBE_BUSY_FILE");
        // Sleeps instead of spinning the event loop, so no event is delivered to the main thread
        // meanwhile. It gives up after 3000 rounds of 20 ms, about a minute.
        for (int waited = 0; !QFile::exists(until) && waited < 60000; waited += 20)
            QThread::msleep(20);
        report(QStringLiteral("busy over"));
    } else if (scenario == "file-open") {
        QObject::connect(&app, &App::serviceUrlChanged,
            [](QUrl url) { report(QStringLiteral("serviceUrlChanged %1").arg(url.toString())); });
        QFileOpenEvent empty { QUrl() };
        // The event can live on the stack because sendEvent delivers it before returning and does
        // not take ownership. The test expects false for both events, but a serviceUrlChanged for
        // the link alone.
        report(QStringLiteral("file-open empty consumed=%1").arg(flag(QCoreApplication::sendEvent(&app, &empty))));
        QFileOpenEvent link { QUrl("https://svc.test:1100/?roomid=r1&token=c2VjcmV0LXRva2Vu") };
        report(QStringLiteral("file-open link consumed=%1").arg(flag(QCoreApplication::sendEvent(&app, &link))));
        app.shutdown();
    } else if (scenario == "close-window") {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            w->close();
        // Had closing the last window ended the loop, this timer would not fire and its line would
        // be missing from the output.
        QTimer::singleShot(300, &app, [&app] {
            report(QStringLiteral("loop still running"));
            app.shutdown();
        });
    } else if (scenario == "language") {
        playLanguage(app);
        app.shutdown();
    } else if (scenario == "eula") {
        playEula(app);
        app.shutdown();
    } else if (scenario == "renderer") {
        // No shutdown here: playRenderer calls it itself once its 40 ms timer has reported, and an
        // earlier one would cut that short.
        playRenderer(app);
    } else if (scenario == "vad") {
        // The level reaches the capture side as its threshold in dB.
        auto vad = [] {
            return TS3Client::instance()->captureHandler()->intPreProcessors().value(
                TS3DeviceHandler::VoiceActivationLevel);
        };
        report(QStringLiteral("vad start %1").arg(vad()));
        // The test expects the threshold to go from -20 to -15 with this value, read back from the
        // capture handler and not from the setting.
        contextObject<DynSettings>("coreSettings")->setting("VoiceActivationLevel")->setValue(0.5);
        report(QStringLiteral("vad changed %1").arg(vad()));
        app.shutdown();
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerOrbelleResources();
    QCoreApplication::setApplicationName(utils::appNameWithChannel());
    QCoreApplication::setApplicationVersion(QString::fromStdString(utils::version()));
    flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));

    try {
        const MaskedArguments arguments(argc, argv);
        AppBuild build = AppBuild::shipped();
        bool shortened = false;
        // The flag turns true only when the variable holds a whole number, so "1500" replaces the
        // shipped limit while an unset or unreadable value keeps it. The next read sets the flag
        // anew.
        const int endingMs = qEnvironmentVariableIntValue("PROBE_ENDING_MS", &shortened);
        if (shortened)
            build.singleInstanceTimings.endingMasterMs = endingMs;
        const int handOverMs = qEnvironmentVariableIntValue("PROBE_HANDOVER_MS", &shortened);
        if (shortened)
            build.singleInstanceTimings.handOverMs = handOverMs;
        App app(argc, argv, arguments, build);
        const QByteArray scenario = qgetenv("PROBE_SCENARIO");
        // A zero timer waits for the event loop, so the scenario does not start before mainLoop
        // runs. The name is captured by value.
        QTimer::singleShot(0, &app, [&app, scenario] { play(app, scenario); });
        const int retVal = app.mainLoop();
        // Printed while the App still exists; it is destroyed on return, and the test relies on
        // "destroying app" coming after this line.
        report(QStringLiteral("loop ended %1").arg(retVal));
        return retVal;
    } catch (const error::Error& e) {
        report(QStringLiteral("error %1 | %2").arg(e.title(), e.text()));
        // The system keeps only the low eight bits of an exit status, so the tests see this as
        // 254.
        return -2;
    } catch (const AppQuietlyQuitException&) {
        return 0;
    } catch (const std::exception& e) {
        report(QStringLiteral("exception %1").arg(QString::fromUtf8(e.what())));
        return -1;
    }
}
