// Runs the application's Qt Quick Test files against the real QML tree, the
// kit and the zediva types, with the native side as the program publishes
// it: real models, voice and stream objects, and a fake application object
// and service client that tests can put into any state.

#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user_model.h"
#include "orbelle.h"
#include "qml/qml_registration.h"
#include "settings/core_settings.h"
#include "stream/stream_manager.h"
#include "support/fake_app.h"
#include "video/video_device_manager.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {

// One of each per process, as in the program: the voice objects and the
// device list refuse a second instance.
struct ProcessNatives {
    TS3Client ts3;
    AudioConnectionManager audioConnection { AudioConnectionManager::Lib_TS3 };
    AudioDeviceManager audioDevices;
    VideoDeviceManager videoDevices;
};

class ShellSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerOrbelleResources();
        registerQmlTypes();
        natives_ = std::make_unique<ProcessNatives>();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // Everything else per engine: each test file starts from scratch.
        auto* orbelle = new Orbelle(engine);
        orbelle->initializeEngine(engine);
        auto* users = new UserModel(engine);
        auto* chats = new ChatModel(users, engine);
        auto* rooms = new MeetingRoomModel(engine);
        auto* streams = new StreamManager(engine);
        auto* notifications = new NotificationManager(false, engine);
        DynSettings* coreSettings = core_settings::create().release();
        coreSettings->setParent(engine);
        coreSettings->setting(QStringLiteral("Language"))->setValue(QStringLiteral("en"));
        auto* app = new FakeApp(coreSettings, engine);

        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty(QStringLiteral("userModel"), users);
        ctx->setContextProperty(QStringLiteral("roomModel"), rooms);
        ctx->setContextProperty(QStringLiteral("chatModel"), chats);
        ctx->setContextProperty(QStringLiteral("streamManager"), streams);
        ctx->setContextProperty(QStringLiteral("videoDeviceManager"), &natives_->videoDevices);
        ctx->setContextProperty(QStringLiteral("appInfo"), new FakeAppInfo(engine));
        ctx->setContextProperty(QStringLiteral("App"), app);
        ctx->setContextProperty(QStringLiteral("audioConnectionManager"), &natives_->audioConnection);
        ctx->setContextProperty(QStringLiteral("audioDeviceManager"), &natives_->audioDevices);
        ctx->setContextProperty(QStringLiteral("coreSettings"), coreSettings);
        ctx->setContextProperty(QStringLiteral("notificationManager"), notifications);
        ctx->setContextProperty(QStringLiteral("shellTest"), new ShellTestSupport(users, chats, rooms, app, engine));
    }

private:
    std::unique_ptr<ProcessNatives> natives_;
};

} // namespace

int main(int argc, char** argv)
{
    // Controls 1 styles want a widget application, as the program has.
    QApplication app(argc, argv);
    ShellSetup setup;
    const int rc = quick_test_main_with_setup(argc, argv, "app", nullptr, &setup);
    return rc;
}

#include "app_quick_test_main.moc"
