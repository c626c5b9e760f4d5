#pragma once

#include "app_build.h"
#include "updater/updater.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <ostream>

// The client's own update checks: whether they run at all, the timer between
// them, one engine (Updater) at a time on the update thread, and the status,
// version and progress the interface shows. The application object owns it,
// forwards its update slots here and republishes the three values. Lives on
// the main thread; only queued signals come from the engine's thread.
class UpdateScheduler : public QObject {
    Q_OBJECT

public:
    explicit UpdateScheduler(const AppBuild& build, QObject* parent = nullptr);
    // Ends the engine's thread, waiting for it: a QThread destroyed while it
    // runs takes the process down.
    ~UpdateScheduler() override;

    Updater::UpdateStatus status() const { return status_; }
    QString version() const { return version_; }
    double progress() const { return progress_; }

    // The manifest address of a channel for this build's environment.
    static QUrl manifestUrl(const QString& channel);

    // Arms periodic checks unless this build or the user rules them out.
    void handleUpdateCheck(bool allowed);
    // The next check asks this channel; an engine of the old one is dropped.
    void setChannel(const QString& channel);
    // Hands a ready update to the engine, with the link to join afterwards.
    void startUpdateProcess(const QUrl& launchLink);

signals:
    void statusChanged();
    void versionChanged();
    void progressChanged();
    // The updater program runs: the client must go.
    void updateStarted();

public slots:
    void checkUpdates();
    void startUpdateTimer();

private:
    void setUpdateInfo(QString version, Updater::UpdateStatus status, double progress);
    void dropUpdater();

    const std::string environment_;
    const int buildNumber_;
    const UpdateTimings timings_;
    const std::function<Updater*(const QUrl& manifestUrl)> createUpdater_;
    QString channel_ { QStringLiteral("stable") };
    QThread updaterThread_;
    Updater* updater_ = nullptr;
    Updater::UpdateStatus status_ = Updater::NoUpdateAvailable;
    QString version_;
    QTimer updateTimer_;
    double progress_ = 0;
};

std::ostream& operator<<(std::ostream& os, const UpdateScheduler& scheduler);
