#pragma once

// The native side of the interface as the program publishes it to QML, for
// the Qt Quick Test runners: the real models, stream manager, settings, voice
// objects and device list, with the application object, its meeting-service
// client and the build information as fakes a test can put into any state.
// Lives on the main thread.

#include "capture/video_device_manager.h"
#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user.h"
#include "models/user_model.h"
#include "service/service_error.h"
#include "settings/dyn_settings.h"
#include "stream/stream_manager.h"
#include "updater/updater.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QtQuickTest>

#include <memory>

// Stores a new value and emits its change signal (with the value, when the
// signal takes it); only on a real change, as the real objects do.
template <typename Object, typename T, typename... Args>
void setAndNotify(Object* object, T& field, const T& value, void (Object::*changed)(Args...))
{
    if (field == value)
        return;
    field = value;
    if constexpr (sizeof...(Args) == 0)
        (object->*changed)();
    else
        (object->*changed)(value);
}

// The meeting-service client as the interface sees it, with every state
// writable so a test can put the interface into it, and a record of what the
// interface asked for.
class FakeClientService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool validService READ validService WRITE setValidService NOTIFY validServiceChanged)
    Q_PROPERTY(ServiceError::Code errorCode READ errorCode WRITE setErrorCode NOTIFY errorCodeChanged)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(User* self READ self WRITE setSelf NOTIFY selfChanged)
    Q_PROPERTY(QStringList sentChats READ sentChats NOTIFY sentChatsChanged)
    Q_PROPERTY(bool sendChatResult MEMBER sendChatResult_)

public:
    using QObject::QObject;

    bool enabled() const { return enabled_; }
    bool connected() const { return connected_; }
    bool validService() const { return validService_; }
    ServiceError::Code errorCode() const { return errorCode_; }
    QString roomId() const { return roomId_; }
    User* self() const { return self_; }
    QStringList sentChats() const { return sentChats_; }

    void setEnabled(bool v) { setAndNotify(this, enabled_, v, &FakeClientService::enabledChanged); }
    void setConnected(bool v) { setAndNotify(this, connected_, v, &FakeClientService::connectedChanged); }
    void setValidService(bool v) { setAndNotify(this, validService_, v, &FakeClientService::validServiceChanged); }
    void setErrorCode(ServiceError::Code v) { setAndNotify(this, errorCode_, v, &FakeClientService::errorCodeChanged); }
    void setRoomId(const QString& v) { setAndNotify(this, roomId_, v, &FakeClientService::roomIdChanged); }
    void setSelf(User* v) { setAndNotify(this, self_, QPointer<User>(v), &FakeClientService::selfChanged); }

    Q_INVOKABLE bool sendChat(QString text);
    Q_INVOKABLE void clearSentChats();
    Q_INVOKABLE void answerSendChat(bool success) { emit sendChatStatus(success); }

signals:
    void enabledChanged();
    void connectedChanged();
    void validServiceChanged();
    void errorCodeChanged(ServiceError::Code errorCode);
    void roomIdChanged(QString roomId);
    void selfChanged();
    void sentChatsChanged();
    void sendChatStatus(bool success);
    // Without the real signal's default arguments: a spy would bind to a clone
    // that carries only the first two.
    void addFakeUser(QString roomId, QString userId, bool vip, int count);

private:
    bool enabled_ = false;
    bool connected_ = false;
    bool validService_ = false;
    ServiceError::Code errorCode_ = ServiceError::NoError;
    QString roomId_;
    QPointer<User> self_;
    QStringList sentChats_;
    bool sendChatResult_ = true;
};

// The application object as the interface sees it; the calls the interface
// makes are counted.
class FakeApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool eulaAccepted READ eulaAccepted WRITE setEulaAccepted NOTIFY eulaAcceptedChanged)
    Q_PROPERTY(bool devMode READ devMode WRITE setDevMode NOTIFY devModeChanged)
    Q_PROPERTY(Updater::UpdateStatus updateStatus READ updateStatus WRITE setUpdateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(QString updateVersion MEMBER updateVersion_ NOTIFY updateVersionChanged)
    Q_PROPERTY(QString languageChangeMarker READ languageChangeMarker NOTIFY languageChanged)
    Q_PROPERTY(QObject* clientService READ clientService CONSTANT)
    Q_PROPERTY(int shutdownCalls MEMBER shutdownCalls_ NOTIFY callsChanged)
    Q_PROPERTY(int startUpdateProcessCalls MEMBER startUpdateProcessCalls_ NOTIFY callsChanged)
    Q_PROPERTY(int resetCoreSettingsCalls MEMBER resetCoreSettingsCalls_ NOTIFY callsChanged)
    Q_PROPERTY(int languageChanges MEMBER languageChanges_ NOTIFY languageChanged)
    Q_PROPERTY(QStringList eulaTextRequests MEMBER eulaTextRequests_ NOTIFY callsChanged)

public:
    // Which catalog the interface's texts come from. As in the program they
    // follow the core "Language" setting; tests that switch the setting only
    // to see it switched keep English, to read notices by their English text.
    enum class Catalog { FollowsLanguage, English };

    FakeApp(DynSettings* coreSettings, Catalog catalog, QObject* parent = nullptr);
    ~FakeApp() override;

    bool eulaAccepted() const { return eulaAccepted_; }
    bool devMode() const { return devMode_; }
    Updater::UpdateStatus updateStatus() const { return updateStatus_; }
    QString languageChangeMarker() const { return QString(); }
    QObject* clientService() { return &clientService_; }
    FakeClientService* fakeClientService() { return &clientService_; }

    void setEulaAccepted(bool v) { setAndNotify(this, eulaAccepted_, v, &FakeApp::eulaAcceptedChanged); }
    void setDevMode(bool v) { setAndNotify(this, devMode_, v, &FakeApp::devModeChanged); }
    void setUpdateStatus(Updater::UpdateStatus v)
    {
        setAndNotify(this, updateStatus_, v, &FakeApp::updateStatusChanged);
    }

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void startUpdateProcess();
    // Distinct per language, so a test sees which one was shown.
    Q_INVOKABLE QString eulaText(QString lang);
    Q_INVOKABLE void acceptEula() { setEulaAccepted(true); }
    Q_INVOKABLE void resetCoreSettings();
    // Back to a fresh start for the next test: no calls, English, nothing accepted.
    Q_INVOKABLE void resetForTest();

signals:
    void eulaAcceptedChanged();
    void devModeChanged();
    void updateStatusChanged();
    void updateVersionChanged();
    void languageChanged();
    void callsChanged();

private:
    void setLocale(const QString& code);

    DynSettings* coreSettings_;
    FakeClientService clientService_;
    QTranslator translator_;
    bool eulaAccepted_ = false;
    bool devMode_ = false;
    Updater::UpdateStatus updateStatus_ = Updater::NoUpdateAvailable;
    QString updateVersion_;
    int shutdownCalls_ = 0;
    int startUpdateProcessCalls_ = 0;
    int resetCoreSettingsCalls_ = 0;
    int languageChanges_ = 0;
    QStringList eulaTextRequests_;
};

// The build information with writable fields.
class FakeAppInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version MEMBER version_ NOTIFY changed)
    Q_PROPERTY(QString environment MEMBER environment_ NOTIFY changed)

public:
    using QObject::QObject;

signals:
    void changed();

private:
    QString version_ { QStringLiteral("1.0.0") };
    QString environment_ { QStringLiteral("production") };
};

// One of each per process, as in the program: the voice objects and the
// device list refuse a second instance.
struct ProcessNatives {
    // The voice client goes first, as at the program's shutdown, where the
    // application object deletes it before the managers made after it.
    ~ProcessNatives() { ts3.reset(); }

    std::unique_ptr<TS3Client> ts3 = std::make_unique<TS3Client>();
    AudioConnectionManager audioConnection { AudioConnectionManager::Lib_TS3 };
    AudioDeviceManager audioDevices;
    VideoDeviceManager videoDevices;
};

// Everything one engine gets: fresh models, stream manager and core settings
// (English), the fakes, and the process's natives.
class AppContext : public QObject {
    Q_OBJECT

public:
    AppContext(ProcessNatives* natives, FakeApp::Catalog catalog, QObject* parent = nullptr);
    ~AppContext() override;

    UserModel* users() { return &users_; }
    ChatModel* chats() { return &chats_; }
    MeetingRoomModel* rooms() { return &rooms_; }
    FakeApp* app() { return &app_; }

    // Every context property the program publishes, under its name there.
    void publish(QQmlContext* context);

private:
    ProcessNatives* natives_;
    UserModel users_;
    ChatModel chats_ { &users_ };
    MeetingRoomModel rooms_;
    StreamManager streams_;
    NotificationManager notifications_ { false };
    std::unique_ptr<DynSettings> coreSettings_;
    FakeApp app_;
    FakeAppInfo appInfo_;
};

// The part every runner's setup shares: the kit's resources and the native
// types once, the natives once per process, the kit and Qt's messages (as
// "qtMessages") on every engine. A runner adds its own process-wide parts
// before the natives and its context objects per engine; Qt Quick Test calls
// the slots by name.
class QuickTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

protected:
    virtual void prepareProcess() { }
    virtual void prepareEngine(QQmlEngine* engine) = 0;
    ProcessNatives* natives() const { return natives_.get(); }

private:
    std::unique_ptr<ProcessNatives> natives_;
};

// A runner's main. Controls 1 styles want a widget application, as the
// program has; the setup, and with it the natives, ends before it.
template <typename Setup> int runQuickTests(int argc, char** argv, const char* name)
{
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, name, nullptr, &setup);
}
