#include "update_scheduler.h"

#include "flog/flog.h"
#include "utils/build_info.h"
#include "utils/constants.h"
#include "utils/environment.h"

#include <QtMath>

namespace {

// Process-wide: only the very first arm of the update timer waits the short
// start-up interval.
bool firstUpdateTimerStart = true;

QString updateEndpoint()
{
    return QStringLiteral("https://updates.") + constants::serviceDomain;
}

} // namespace

UpdateScheduler::UpdateScheduler(const AppBuild& build, QObject* parent)
    : QObject(parent)
    , environment_(build.environment)
    , buildNumber_(build.buildNumber)
    , timings_(build.updateTimings)
    , createUpdater_(build.createUpdater)
    , updaterThread_(this)
    , updateTimer_(this)
{
}

UpdateScheduler::~UpdateScheduler()
{
    disconnect(&updaterThread_, nullptr, this, nullptr);
    if (updater_)
        updater_->deleteLater();
    updaterThread_.quit();
    updaterThread_.wait();
}

QUrl UpdateScheduler::manifestUrl(const QString& channel)
{
    return QUrl(updateEndpoint()
            + QStringLiteral("/quorvin/ostrel/%1/%2/%3/version.info")
                  .arg(QString::fromStdString(utils::environment()), channel, QString::fromStdString(utils::osName())),
        QUrl::TolerantMode);
}

void UpdateScheduler::handleUpdateCheck(bool allowed)
{
    if (environment_ == "dev") {
        FLOG_DEBUG << "skip update check: environment is 'dev' so no updater will be started"
                   << flog::make_field("obj", *this);
        return;
    }
    if (buildNumber_ == 0) {
        FLOG_DEBUG << "skip update check: build number is 0 so this is a personal developer build"
                   << flog::make_field("obj", *this);
        return;
    }
    if (utils::isEnvFlagSet("ZEDIVA_NO_UPDATE")) {
        FLOG_DEBUG << "skip update check: automatic updates disabled via the environment variable"
                   << flog::make_field("obj", *this) << flog::make_field("env", "ZEDIVA_NO_UPDATE");
        return;
    }
    if (!allowed) {
        FLOG_DEBUG << "skip update check: auto updates disabled on cmd line" << flog::make_field("obj", *this);
        return;
    }
    connect(&updateTimer_, &QTimer::timeout, this, &UpdateScheduler::checkUpdates);
    startUpdateTimer();
}

void UpdateScheduler::setChannel(const QString& channel)
{
    if (channel == channel_)
        return;
    channel_ = channel;
    if (updater_)
        setUpdateInfo(QString(), Updater::NoUpdateAvailable, 0);
}

void UpdateScheduler::startUpdateTimer()
{
    updateTimer_.setSingleShot(true);
    updateTimer_.start(firstUpdateTimerStart ? timings_.firstCheckMs : timings_.laterCheckMs);
    firstUpdateTimerStart = false;
}

void UpdateScheduler::checkUpdates()
{
    if (updater_) {
        FLOG_WARNING << "checkUpdates called but we already have an updater" << flog::make_field("obj", *this)
                     << flog::make_field("updater", *updater_);
        return;
    }
    // The thread of an engine dropped a moment ago may still be winding down:
    // an engine handed to it now would stay on a loop that is about to end,
    // and no check could run again. Its engine is gone or being deleted, so
    // the wait is short.
    if (updaterThread_.isRunning())
        updaterThread_.wait();

    const QUrl url = manifestUrl(channel_);
    Updater* updater = createUpdater_ ? createUpdater_(url) : new Updater(url);
    updater_ = updater;
    connect(updater, &Updater::updateInfoChanged, this, &UpdateScheduler::setUpdateInfo, Qt::QueuedConnection);
    // Direct: the thread ends as soon as its engine is deleted, not when the
    // main thread gets round to it.
    connect(updater, &QObject::destroyed, &updaterThread_, &QThread::quit, Qt::DirectConnection);
    connect(&updaterThread_, &QThread::finished, this, &UpdateScheduler::startUpdateTimer, Qt::UniqueConnection);
    // The engine may report inside its constructor, before anything was
    // connected (with "--noupdate" it is already done there). Its state is read
    // while it still lives on this thread and applied once it has moved: a
    // finished engine is then dropped like any other, and later reports from
    // its thread queue up behind this one.
    const QString version = updater->version();
    const Updater::UpdateStatus status = updater->status();
    const double progress = updater->progress();
    updaterThread_.start(QThread::LowestPriority);
    updater->moveToThread(&updaterThread_);
    setUpdateInfo(version, status, progress);
}

void UpdateScheduler::setUpdateInfo(QString version, Updater::UpdateStatus status, double progress)
{
    if (version != version_) {
        version_ = version;
        emit versionChanged();
    }
    if (progress != progress_ || qIsNaN(progress) || qIsNaN(progress_)) {
        progress_ = progress;
        emit progressChanged();
    }
    if (status != status_) {
        status_ = status;
        emit statusChanged();
        // The status given, not the member: a handler of the signal may
        // already have moved it on (a channel change drops the engine).
        FLOG_DEBUG << "updater status changed" << flog::make_field("obj", *this)
                   << flog::make_field("updateStatus", status);
    }
    if (status_ == Updater::Started) {
        FLOG_INFO << "Application shutting down due to update starting" << flog::make_field("obj", *this)
                  << flog::make_field("version", version_);
        emit updateStarted();
    } else if (status_ == Updater::NoUpdateAvailable || status_ == Updater::Failed) {
        dropUpdater();
    }
}

void UpdateScheduler::dropUpdater()
{
    if (!updater_)
        return;
    disconnect(updater_, nullptr, this, nullptr);
    updater_->deleteLater();
    updater_ = nullptr;
}

void UpdateScheduler::startUpdateProcess(const QUrl& launchLink)
{
    if (!updater_)
        return;
    // The engine acts only on a ready update and reports Started once the
    // updater program runs; the client goes on updateStarted.
    QMetaObject::invokeMethod(updater_, "doUpdate", Qt::QueuedConnection, Q_ARG(QUrl, launchLink));
}

std::ostream& operator<<(std::ostream& os, const UpdateScheduler&)
{
    return os << "UpdateScheduler()";
}
