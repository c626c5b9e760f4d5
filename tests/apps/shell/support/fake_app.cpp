/*
 * Gives interface tests an application object and a service client whose state they can set
 * freely, and fills the models from test data. The state setters compare first and signal on a
 * real change, while calls from the interface are counted or stored so a test can check them
 * afterwards. The Language setting drives the translator through setLocale, once at construction
 * and again whenever the setting reports a change. resetForTest clears the records and puts state
 * and language back between tests; models and settings files are handled separately through the
 * support object.
 */
#include "fake_app.h"

#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/user_model.h"
#include "settings/dyn_settings.h"
#include "utils/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

void FakeClientService::setEnabled(bool v)
{
    if (enabled_ != v) {
        enabled_ = v;
        emit enabledChanged();
    }
}

void FakeClientService::setConnected(bool v)
{
    if (connected_ != v) {
        connected_ = v;
        emit connectedChanged();
    }
}

void FakeClientService::setValidService(bool v)
{
    if (validService_ != v) {
        validService_ = v;
        emit validServiceChanged();
    }
}

void FakeClientService::setErrorCode(ServiceError::Code v)
{
    if (errorCode_ != v) {
        errorCode_ = v;
        emit errorCodeChanged(v);
    }
}

void FakeClientService::setRoomId(const QString& v)
{
    if (roomId_ != v) {
        roomId_ = v;
        emit roomIdChanged(v);
    }
}

void FakeClientService::setSelf(User* v)
{
    if (self_ != v) {
        self_ = v;
        emit selfChanged();
    }
}

// The text is recorded even when the preset result is false. No sendChatStatus follows from here;
// a test sends that later answer itself through answerSendChat.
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

FakeApp::FakeApp(DynSettings* coreSettings, QObject* parent)
    : QObject(parent)
    , coreSettings_(coreSettings)
{
    connect(coreSettings_->setting(QStringLiteral("Language")), &Setting::valueChanged, this, &FakeApp::setLocale);
    // The connection covers later changes only, so the starting language is loaded by hand. This
    // counts too: languageChanges is 1 after construction.
    setLocale();
}

FakeApp::~FakeApp()
{
    // The application keeps a plain pointer to this member, so it is taken out before the member
    // is destroyed.
    QCoreApplication::removeTranslator(&translator_);
}

void FakeApp::setEulaAccepted(bool v)
{
    if (eulaAccepted_ != v) {
        eulaAccepted_ = v;
        emit eulaAcceptedChanged();
    }
}

void FakeApp::setDevMode(bool v)
{
    if (devMode_ != v) {
        devMode_ = v;
        emit devModeChanged();
    }
}

void FakeApp::setUpdateStatus(Updater::UpdateStatus v)
{
    if (updateStatus_ != v) {
        updateStatus_ = v;
        emit updateStatusChanged();
    }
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
    // Acceptance is set last, so eulaAccepted ends up true whatever it was before the reset.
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
    // Must follow the Language change above: a switch from another language runs setLocale, which
    // raises this counter again.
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
    // sendChatResult has no setter of its own, so it is written through the property system.
    service->setProperty("sendChatResult", true);
}

void FakeApp::setLocale()
{
    const QString code = coreSettings_->setting(QStringLiteral("Language"))->value().toString();
    // The setting's value picks the catalog, so "de" asks for ":/ostrel-de". If that fails to
    // load, the English one is used, and the change is still counted and signalled.
    if (!translator_.load(QStringLiteral(":/ostrel-%1").arg(code)))
        translator_.load(QStringLiteral(":/ostrel-en"));
    QCoreApplication::installTranslator(&translator_);
    ++languageChanges_;
    // languageChangeMarker always reads as an empty string; it is this signal that makes bindings
    // reading it evaluate again.
    emit languageChanged();
}

ShellTestSupport::ShellTestSupport(
    UserModel* users, ChatModel* chats, MeetingRoomModel* rooms, FakeApp* app, QObject* parent)
    : QObject(parent)
    , users_(users)
    , chats_(chats)
    , rooms_(rooms)
    , app_(app)
{
}

void ShellTestSupport::setRoom(const QString& id, const QString& name)
{
    // The room is put in the list before it is selected. An empty id skips the list and just
    // clears the selection.
    if (!id.isEmpty())
        rooms_->roomList({ MeetingRoomInfo(id, QStringLiteral("localhost"), name) });
    rooms_->setCurrentRoomId(id);
}

void ShellTestSupport::addUser(const QString& id, const QVariantMap& info)
{
    // Keys absent from the map become false, an empty string or state 0, so { name: "Ann" }
    // describes a plain participant without any rights.
    UserInfo u;
    u.self = info.value(QStringLiteral("self")).toBool();
    u.vip = info.value(QStringLiteral("vip")).toBool();
    u.canPromote = info.value(QStringLiteral("canPromote")).toBool();
    u.canScreenshare = info.value(QStringLiteral("canScreenshare")).toBool();
    u.name = info.value(QStringLiteral("name")).toString();
    u.city = info.value(QStringLiteral("city")).toString();
    u.initials = info.value(QStringLiteral("initials")).toString();
    u.state = info.value(QStringLiteral("state"), 0).toInt();
    users_->userUpdate(id, u, {});
    if (u.self)
        app_->fakeClientService()->setSelf(users_->getUserById(id));
}

void ShellTestSupport::removeUser(const QString& id)
{
    // The client holds a bare User pointer, so self is dropped while the user is still in the
    // model and its id can be compared.
    if (app_->fakeClientService()->self() && app_->fakeClientService()->self()->id() == id)
        app_->fakeClientService()->setSelf(nullptr);
    users_->userLeft(id);
}

void ShellTestSupport::clearUsers()
{
    app_->fakeClientService()->setSelf(nullptr);
    users_->clearUsers();
}

void ShellTestSupport::addChat(const QString& id, const QString& senderId, const QString& text)
{
    chats_->addChatMsg(ChatMsgInfo(id, senderId, text, QDateTime::currentDateTime(), {}));
}

void ShellTestSupport::clearChats()
{
    chats_->clearMsgs();
}

namespace {

QString settingsPath(const QString& filename)
{
    return QStringLiteral("%1/%2").arg(utils::appDataPath(QStringLiteral("settings")), filename);
}

} // namespace

void ShellTestSupport::writeSetting(const QString& filename, const QString& key, const QVariant& value) const
{
    // A local QSettings object writes its pending changes to the file when it is destroyed, so the
    // value is on disk once this returns.
    QSettings ini(settingsPath(filename), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    if (value.isValid())
        ini.setValue(key, value);
    else
        ini.remove(key);
}

QVariant ShellTestSupport::readSetting(const QString& filename, const QString& key) const
{
    QSettings ini(settingsPath(filename), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(key);
}

void ShellTestSupport::removeSettingsFile(const QString& filename) const
{
    QFile::remove(settingsPath(filename));
}
