#pragma once

#include "models/user.h"
#include "service/service_error.h"
#include "updater/updater.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QVariantMap>

class ChatModel;
class DynSettings;
class MeetingRoomModel;
class UserModel;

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

    void setEnabled(bool v);
    void setConnected(bool v);
    void setValidService(bool v);
    void setErrorCode(ServiceError::Code v);
    void setRoomId(const QString& v);
    void setSelf(User* v);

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
    void addFakeUser(QString roomId, QString userId, bool vip = false, int count = 1);

private:
    bool enabled_ = false;
    bool connected_ = false;
    bool validService_ = false;
    ServiceError::Code errorCode_ = ServiceError::NoError;
    QString roomId_;
    User* self_ = nullptr;
    QStringList sentChats_;
    bool sendChatResult_ = true;
};

// The application object as the interface sees it. The language follows the
// core "Language" setting with the real catalogs, as in the program; the
// calls the interface makes are counted.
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
    FakeApp(DynSettings* coreSettings, QObject* parent = nullptr);
    ~FakeApp() override;

    bool eulaAccepted() const { return eulaAccepted_; }
    bool devMode() const { return devMode_; }
    Updater::UpdateStatus updateStatus() const { return updateStatus_; }
    QString languageChangeMarker() const { return QString(); }
    QObject* clientService() { return &clientService_; }
    FakeClientService* fakeClientService() { return &clientService_; }

    void setEulaAccepted(bool v);
    void setDevMode(bool v);
    void setUpdateStatus(Updater::UpdateStatus v);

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
    void setLocale();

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

// What a test needs from outside QML: the settings files as the program
// would find them on disk, and the real models fed the way the service
// client feeds them.
class ShellTestSupport : public QObject {
    Q_OBJECT

public:
    ShellTestSupport(
        UserModel* users, ChatModel* chats, MeetingRoomModel* rooms, FakeApp* app, QObject* parent = nullptr);

    // The current room, as the room list and the link name it; empty: none.
    Q_INVOKABLE void setRoom(const QString& id, const QString& name);
    // A participant as an update of the event stream describes it; the own
    // one also becomes the service client's self.
    Q_INVOKABLE void addUser(const QString& id, const QVariantMap& info);
    Q_INVOKABLE void removeUser(const QString& id);
    Q_INVOKABLE void clearUsers();
    Q_INVOKABLE void addChat(const QString& id, const QString& senderId, const QString& text);
    Q_INVOKABLE void clearChats();

    // Writes (or with an undefined value removes) one key of a local settings
    // file, as a previous run would have left it.
    Q_INVOKABLE void writeSetting(const QString& filename, const QString& key, const QVariant& value) const;
    Q_INVOKABLE QVariant readSetting(const QString& filename, const QString& key) const;
    Q_INVOKABLE void removeSettingsFile(const QString& filename) const;

private:
    UserModel* users_;
    ChatModel* chats_;
    MeetingRoomModel* rooms_;
    FakeApp* app_;
};
