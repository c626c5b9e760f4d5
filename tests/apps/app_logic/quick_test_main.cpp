// Runs the interface's logic files under Qt Quick Test. Every engine gets the
// kit, the native types and its own context objects: the real notification,
// stream, participant, room and video device managers, settings and English
// catalog; the real voice objects on the voice library stand-in with one
// voice server, and the global key listener on the test keyboard source, once
// per process as in the program; stand-ins for the application object and its
// service client.

#include "fake_application.h"
#include "input/global_key_listener.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user_model.h"
#include "orbelle.h"
#include "platform/keyboard_hook_fake.h"
#include "qml/qml_registration.h"
#include "settings/dyn_settings.h"
#include "stream/stream_manager.h"
#include "test_bench.h"
#include "video/video_device_manager.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"
#include "voice_sdk_hook.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QtQuickTest>

#include <memory>

namespace {

class AppLogicSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerOrbelleResources();
        registerQmlTypes();
        // Notices are checked by the texts a user reads.
        if (!translator_.load(QStringLiteral(":/ostrel-en")))
            qFatal("English catalog missing from the resources");
        QCoreApplication::installTranslator(&translator_);

        voicesdk::reset();
        voicesdk::addServer(TestBench::voiceHost, TestBench::voicePort, TestBench::voicePassword);
        keys_ = std::make_unique<GlobalKeyListener>(std::make_unique<KeyboardHookFake>());
        ts3Client_ = std::make_unique<TS3Client>();
        audioConnectionManager_ = std::make_unique<AudioConnectionManager>(AudioConnectionManager::Lib_TS3);
        audioDeviceManager_ = std::make_unique<AudioDeviceManager>();
    }

    void cleanupTestCase()
    {
        // The managers expect the voice client to go first, as at the
        // program's shutdown.
        ts3Client_.reset();
        audioDeviceManager_.reset();
        audioConnectionManager_.reset();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* orbelle = new Orbelle(engine);
        orbelle->initializeEngine(engine);

        auto* application = new FakeApplication(engine);
        auto* coreSettings = new DynSettings(engine);
        coreSettings->setDefaultsSource(DynSettings::DefaultValue);
        coreSettings->setFilename(QStringLiteral("core_settings_local.ini"));
        coreSettings->addSetting(QStringLiteral("Language"), Setting::String, false);

        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("App"), application);
        context->setContextProperty(QStringLiteral("coreSettings"), coreSettings);
        context->setContextProperty(QStringLiteral("notificationManager"), new NotificationManager(false, engine));
        context->setContextProperty(QStringLiteral("streamManager"), new StreamManager(engine));
        context->setContextProperty(QStringLiteral("userModel"), new UserModel(engine));
        context->setContextProperty(QStringLiteral("roomModel"), new MeetingRoomModel(engine));
        context->setContextProperty(QStringLiteral("videoDeviceManager"), new VideoDeviceManager(engine));
        context->setContextProperty(QStringLiteral("audioConnectionManager"), audioConnectionManager_.get());
        context->setContextProperty(QStringLiteral("audioDeviceManager"), audioDeviceManager_.get());
        context->setContextProperty(QStringLiteral("testBench"), new TestBench(application, engine));
    }

private:
    QTranslator translator_;
    std::unique_ptr<GlobalKeyListener> keys_;
    std::unique_ptr<TS3Client> ts3Client_;
    std::unique_ptr<AudioConnectionManager> audioConnectionManager_;
    std::unique_ptr<AudioDeviceManager> audioDeviceManager_;
};

} // namespace

int main(int argc, char** argv)
{
    // The kit's Controls 1 styles want a widget application, as the program has.
    QApplication app(argc, argv);
    AppLogicSetup setup;
    return quick_test_main_with_setup(argc, argv, "app_logic", nullptr, &setup);
}

#include "quick_test_main.moc"
