/*
 * Plays the application side for QML interface tests: the fakes record requests and emit change
 * signals, so bindings and spies follow. AppContext creates core settings, hands them to the fake
 * application, which picks its text catalog, and publishes the objects on a QML context.
 * QuickTestSetup does the process-wide work first, then equips each engine as it appears.
 */
#include "fake_app.h"

#include "orbelle.h"
#include "qml/qml_registration.h"
#include "qt_messages.h"
#include "settings/core_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// The text is recorded even when sendChatResult_ is false. The later sendChatStatus signal comes
// only when a test calls answerSendChat().
bool FakeClientService::sendChat(QString text)
{
    sentChats_.append(text);
    emit sentChatsChanged();
    return sendChatResult_;
}

void FakeClientService::clearSentChats()
{
    sentChats_.clear();
    emit sentChatsChanged();
}

FakeApp::FakeApp(DynSettings* coreSettings, Catalog catalog, QObject* parent)
    : QObject(parent)
    , coreSettings_(coreSettings)
{
    Setting* language = coreSettings_->setting(QStringLiteral("Language"));
    // English returns before the connection is made, so later changes of the setting never reach
    // the translator. Either way setLocale() runs once here and languageChanges_ starts at 1, not
    // 0.
    if (catalog == Catalog::English) {
        setLocale(QStringLiteral("en"));
        return;
    }
    connect(language, &Setting::valueChanged, this, [this, language] { setLocale(language->value().toString()); });
    setLocale(language->value().toString());
}

FakeApp::~FakeApp()
{
    QCoreApplication::removeTranslator(&translator_);
}

void FakeApp::shutdown()
{
    ++shutdownCalls_;
    emit callsChanged();
}

void FakeApp::startUpdateProcess()
{
    ++startUpdateProcessCalls_;
    emit callsChanged();
}

QString FakeApp::eulaText(QString lang)
{
    eulaTextRequests_.append(lang);
    emit callsChanged();
    return QStringLiteral("<h1>EULA</h1><p>licence text [%1]</p>").arg(lang);
}

void FakeApp::resetCoreSettings()
{
    ++resetCoreSettingsCalls_;
    emit callsChanged();
    coreSettings_->reset();
    acceptEula();
}

void FakeApp::resetForTest()
{
    shutdownCalls_ = startUpdateProcessCalls_ = resetCoreSettingsCalls_ = 0;
    eulaTextRequests_.clear();
    emit callsChanged();
    setEulaAccepted(false);
    setDevMode(false);
    setUpdateStatus(Updater::NoUpdateAvailable);
    coreSettings_->setting(QStringLiteral("Language"))->setValue(QStringLiteral("en"));
    // Zeroed only after the Language write above, which may itself run setLocale() and count a
    // change. The signal then announces the new zero.
    languageChanges_ = 0;
    emit languageChanged();
    auto* service = &clientService_;
    service->setEnabled(false);
    service->setConnected(false);
    service->setValidService(false);
    service->setErrorCode(ServiceError::NoError);
    service->setRoomId(QString());
    service->setSelf(nullptr);
    service->clearSentChats();
    // This flag has no setter, only a MEMBER property, so it is written by name.
    service->setProperty("sendChatResult", true);
}

// A code without its own catalog falls back to English and still counts as a language change.
void FakeApp::setLocale(const QString& code)
{
    // Tests read the texts a user reads: without a catalog they would compare
    // against ids.
    if (!translator_.load(QStringLiteral(":/ostrel-%1").arg(code)) && !translator_.load(QStringLiteral(":/ostrel-en")))
        qFatal("English catalog missing from the resources");
    QCoreApplication::installTranslator(&translator_);
    ++languageChanges_;
    emit languageChanged();
}

namespace {

// English is set before FakeApp reads the setting, so even a FollowsLanguage context starts with
// "en".
std::unique_ptr<DynSettings> englishCoreSettings()
{
    std::unique_ptr<DynSettings> settings = core_settings::create();
    settings->setting(QStringLiteral("Language"))->setValue(QStringLiteral("en"));
    return settings;
}

} // namespace

// Members are built in declaration order, so coreSettings_ exists before app_ takes its raw
// pointer and is destroyed after it.
AppContext::AppContext(ProcessNatives* natives, FakeApp::Catalog catalog, QObject* parent)
    : QObject(parent)
    , natives_(natives)
    , coreSettings_(englishCoreSettings())
    , app_(coreSettings_.get(), catalog)
{
}

AppContext::~AppContext()
{
    users_.clearUsers();
    streams_.shutdown();
    // Relay streams end on the event loop; the manager must outlive them.
    QElapsedTimer waited;
    waited.start();
    // Short passes let the 10 s limit be checked in between; once it is over, destruction goes on
    // even if the shutdown is incomplete.
    while (!streams_.isShutdownComplete() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The context does not own these objects, so this AppContext and the natives must outlive the QML
// that uses them.
void AppContext::publish(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("App"), &app_);
    context->setContextProperty(QStringLiteral("appInfo"), &appInfo_);
    context->setContextProperty(QStringLiteral("coreSettings"), coreSettings_.get());
    context->setContextProperty(QStringLiteral("userModel"), &users_);
    context->setContextProperty(QStringLiteral("chatModel"), &chats_);
    context->setContextProperty(QStringLiteral("roomModel"), &rooms_);
    context->setContextProperty(QStringLiteral("streamManager"), &streams_);
    context->setContextProperty(QStringLiteral("notificationManager"), &notifications_);
    context->setContextProperty(QStringLiteral("audioConnectionManager"), &natives_->audioConnection);
    context->setContextProperty(QStringLiteral("audioDeviceManager"), &natives_->audioDevices);
    context->setContextProperty(QStringLiteral("videoDeviceManager"), &natives_->videoDevices);
}

void QuickTestSetup::applicationAvailable()
{
    registerOrbelleResources();
    registerQmlTypes();
    prepareProcess();
    // Until this line natives() returns null, also inside prepareProcess().
    natives_ = std::make_unique<ProcessNatives>();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    auto* orbelle = new Orbelle(engine);
    orbelle->initializeEngine(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("qtMessages"), &QtMessages::instance());
    prepareEngine(engine);
}
