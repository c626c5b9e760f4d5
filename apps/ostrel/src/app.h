#pragma once

#include "app_build.h"
#include "capture/video_device_manager.h"
#include "codec/video_thread_manager.h"
#include "input/global_key_listener.h"
#include "masked_arguments.h"
#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user_model.h"
#include "orbelle.h"
#include "platform/app_running_lock.h"
#include "platform/termination_signals.h"
#include "service/client_service.h"
#include "service/service_error.h"
#include "settings/dyn_settings.h"
#include "single_instance/master_slave.h"
#include "sliced_incubation_controller.h"
#include "stream/stream_manager.h"
#include "update_scheduler.h"
#include "updater/updater.h"
#include "video/picture_pacer.h"
#include "video/video_buffer_pool.h"

#include <QApplication>
#include <QPoint>
#include <QQmlApplicationEngine>
#include <QThread>
#include <QTranslator>
#include <QUrl>

#include <memory>
#include <ostream>

class AudioConnectionManager;
class AudioDeviceManager;
class TS3Client;

// The client's one application object, built on the stack by main. It owns
// every long-lived object of the client, wires them together,
// publishes them to QML and loads "qrc:/main.qml"; the event loop ends only
// through shutdown(), once the relay streams, the meeting-service connection
// and the video threads are gone. Lives on the main thread.
class App : public QApplication {
    Q_OBJECT
    Q_PROPERTY(bool quitting READ quitting NOTIFY quittingChanged)
    Q_PROPERTY(bool devMode READ devMode NOTIFY devModeChanged)
    Q_PROPERTY(Updater::UpdateStatus updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateVersionChanged)
    Q_PROPERTY(double updateDownloadProgress READ updateDownloadProgress NOTIFY updateDownloadProgressChanged)
    Q_PROPERTY(QString languageChangeMarker READ languageChangeMarker NOTIFY languageChanged)
    Q_PROPERTY(bool eulaAccepted READ eulaAccepted NOTIFY eulaAcceptedChanged)
    Q_PROPERTY(ClientService* clientService READ clientService CONSTANT)

public:
    // Identifies the EULA version shipped with this build; an acceptance of
    // another version does not count.
    static const char* const currentEulaHash;

    // `arguments` holds the original of every argument main masked.
    App(int& argc, char** argv, const MaskedArguments& arguments, AppBuild build = AppBuild::shipped());
    ~App() override;

    // Runs the event loop; its value becomes the exit code.
    int mainLoop();

    bool quitting() const { return quitting_; }
    bool devMode() const { return devMode_; }
    Updater::UpdateStatus updateStatus() const { return updates_.status(); }
    QString updateVersion() const { return updates_.version(); }
    double updateDownloadProgress() const { return updates_.progress(); }
    // Always empty: QML appends it to translated texts so that they are
    // evaluated again on languageChanged.
    QString languageChangeMarker() const { return QString(); }
    bool eulaAccepted() const;
    ClientService* clientService() { return &clientService_; }

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE bool isOSDPIAware() const;
    Q_INVOKABLE QPoint globalMousePos() const;
    Q_INVOKABLE void startUpdateProcess();
    Q_INVOKABLE QString eulaText(QString lang) const;
    Q_INVOKABLE void acceptEula();
    Q_INVOKABLE void resetCoreSettings();

    static QString masterSlaveKey();
    static QUrl updateManifestUrl(const QString& channel);

signals:
    void quittingChanged();
    void devModeChanged();
    void serviceUrlChanged(QUrl url);
    void updateStatusChanged();
    void updateVersionChanged();
    void updateDownloadProgressChanged();
    void languageChanged();
    void eulaAcceptedChanged();

public slots:
    // Ends the event loop once every part has finished its shutdown.
    void checkedQuit();
    void qmlObjectCreated(QObject* object, const QUrl& url);
    void checkUpdates();
    void startUpdateTimer();
    void checkServiceErrorCode(ServiceError::Code errorCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the command line and the environment variables ask for.
    struct CommandLine {
        bool verbose = false;
        bool dev = false;
        bool noUpdate = false;
        bool noColor = false;
        bool autoAcceptEula = false;
        // Relaunched by the updater: the link waits in the hand-over file.
        bool handedOverUrl = false;
        QString url;
    };

    // The constructor's steps, in its order.
    CommandLine parseCommandLine(int argc, char** argv, const MaskedArguments& arguments);
    void setUpLogging(const CommandLine& commandLine);
    // The command line's link: empty without one, invalid when it does not parse.
    QUrl readLaunchLink(const CommandLine& commandLine);
    void loadSettingsAndLanguage();
    void settleSingleInstance(const QUrl& launchUrl);
    // A later start: hands the link to the running client and leaves quietly,
    // refuses a link that the running client could not use, or says that the
    // running client did not take it in time. Returns when the running client
    // is ending without having taken it.
    void handOverLaunchLink(const QUrl& launchUrl);
    void applyStartSettings(const CommandLine& commandLine, const QUrl& launchUrl);
    void registerQml();
    void createVoice();
    void wireSubsystems();
    void startSingleInstanceListener(const QUrl& launchUrl);
    bool chooseSceneGraphBackend();
    void loadQml();
    static bool isLink(const QUrl& launchUrl);

    std::unique_ptr<DynSettings> createCoreSettings();
    Setting* coreSetting(const char* key) const;
    void setLocale();
    void setDeployChannel(const QString& channel);
    void setStdoutColors(bool colored);
    void createGraylogOutput();
    void setGraylogLogging(bool enabled);
    void setVerboseLogging(bool enabled);
    void handleUpdateCheck(bool allowed);

    const AppBuild build_;
    QUrl serviceUrl_;
    bool quitting_ = false;
    bool verboseLogging_ = false;
    bool graylogLogging_ = false;
    Orbelle orbelle_;
    NotificationManager notificationManager_;
    VideoThreadManager videoThreadManager_;
    // Before the participants, whose decoders hand it their pictures.
    PicturePacer picturePacer_;
    VideoBufferPool videoBufferPool_;
    VideoDeviceManager videoDeviceManager_;
    StreamManager streamManager_;
    TS3Client* ts3Client_ = nullptr;
    AudioConnectionManager* audioConnectionManager_ = nullptr;
    AudioDeviceManager* audioDeviceManager_ = nullptr;
    UserModel userModel_;
    ChatModel chatModel_;
    MeetingRoomModel roomModel_;
    ClientService clientService_;
    UpdateScheduler updates_;
    bool devMode_ = false;
    // Declared in this order so the running lock goes first: a start that
    // waits for this client to end takes both once the role is free.
    MasterSlave masterSlave_;
    std::unique_ptr<IAppRunningMutex> appRunningMutex_;
    QTranslator translator_;
    GlobalKeyListener globalKeyListener_;
    std::unique_ptr<DynSettings> coreSettings_;
    SlicedIncubationController incubationController_;
    QQmlApplicationEngine engine_;
    TerminationSignals terminationSignals_;
    // Set by qmlObjectCreated, which runs inside the engine's load: the
    // failure is thrown after load returns, never through Qt's frames.
    bool rootObjectMissing_ = false;
};

std::ostream& operator<<(std::ostream& os, const App& app);
