#include "updater/updater.h"

#include "flog/flog.h"
#include "platform/app_running_lock.h"
#include "platform/debugger.h"
#include "platform/private_files.h"
#include "updater/update_manifest.h"
#include "utils/build_info.h"
#include "utils/masking.h"
#include "utils/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The hand-over carries the launch link, whose token must not reach a log.
QString maskedArguments(const QStringList& args)
{
    QStringList masked;
    for (const QString& a : args)
        masked << utils::maskTokens(a);
    return masked.join(QLatin1Char(','));
}

const char* const setupPrefix = "--setup";
const char* const relaunchPrefix = "--relaunch";
const char* const digestPrefix = "--sha256=";
// Tells the relaunched client to take its launch link from the hand-over file.
const char* const handedOverLinkFlag = "--handoverurl";
constexpr qint64 maxLinkBytes = 64 * 1024;

QString launchLinkFile()
{
    return Updater::updateFolder() + QStringLiteral("/launch-link");
}

// A redirect that the engine follows itself: Qt's own following (5.15)
// ended a chain of two hops in an empty "success".
bool isRedirect(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400 && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

const char* const hopsProperty = "redirectHops";

// Object stores and CDNs send a download on through a redirect or two; more
// than this is a loop or a server that leads the engine around.
constexpr int maxRedirects = 5;
// What the reply may hold before the engine has written it out: the network
// waits while the file and the digest catch up.
constexpr qint64 readBufferBytes = 256 * 1024;
// The most a download may bring when the manifest gives no size (or one past
// 32 bits): without it a body could run on until the disk is full. Our
// setups are a small fraction of it; a bigger one comes with its size.
constexpr qint64 maxUnsizedSetupBytes = 256 * 1024 * 1024;
// A manifest is a few hundred bytes. One that runs on is no manifest, and
// read whole it would take all the memory there is.
constexpr qint64 maxManifestBytes = 64 * 1024;

} // namespace

Updater::Updater(QUrl manifestUrl, QObject* parent)
    : Updater(std::move(manifestUrl), Role::Client, WaitTimings(), parent)
{
}

Updater::Updater(QUrl manifestUrl, Role role, WaitTimings timings, QObject* parent)
    : QObject(parent)
    , timings_(timings)
    , osName_(QString::fromStdString(utils::osName()))
    , environment_(QString::fromStdString(utils::environment()))
    , currentVersion_(UpdateVersion::parse(QString::fromStdString(utils::version())))
    , manifestUrl_(std::move(manifestUrl))
{
    start(role);
}

Updater::Updater(QObject* parent)
    : QObject(parent)
{
}

void Updater::start(Role role)
{
    const bool program = role == Role::UpdaterProgram;
    bool debug = false;
    bool noUpdate = false;
    bool rest = false;
    for (const QString& arg : QCoreApplication::arguments()) {
        if (rest) {
            relaunchArgs_ << arg;
        } else if (arg == QLatin1String("--")) {
            rest = true;
        } else if (arg == QLatin1String("--debugupdater")) {
            debug = true;
        } else if (arg == QLatin1String("--noupdate")) {
            FLOG_DEBUG << "found '--noupdate' will not do the update" << flog::make_field("obj", *this);
            noUpdate = true;
        } else if (program && arg.startsWith(QLatin1String(relaunchPrefix))) {
            relaunchCommand_ = arg.mid(11);
            FLOG_DEBUG << "will relaunch application after setup completion" << flog::make_field("obj", *this)
                       << flog::make_field("relaunch", relaunchCommand_.toStdString());
        } else if (program && arg.startsWith(QLatin1String(setupPrefix))) {
            setupPath_ = arg.mid(8);
            FLOG_DEBUG << "extracted launch command" << flog::make_field("obj", *this)
                       << flog::make_field("launch", setupPath_.toStdString());
        } else if (program && arg.startsWith(QLatin1String(digestPrefix))) {
            setupDigest_ = arg.mid(int(qstrlen(digestPrefix)));
        }
    }
    if (!relaunchArgs_.isEmpty())
        FLOG_DEBUG << "relaunch arguments" << flog::make_field("obj", *this)
                   << flog::make_field("arguments", maskedArguments(relaunchArgs_).toStdString());
    if (debug) {
        // The client passes the flag whenever it is debugged itself, but this
        // process starts without a debugger: a trap would kill the update.
        if (platform::isDebuggerPresent())
            platform::debugBreak();
        else
            FLOG_DEBUG << "'--debugupdater' ignored: no debugger attached" << flog::make_field("obj", *this);
    }
    if (!setupPath_.isEmpty())
        launchSetup();
    else if (noUpdate)
        setStatus(version(), NoUpdateAvailable, 0);
    else
        QMetaObject::invokeMethod(this, &Updater::checkUpdate, Qt::QueuedConnection);
}

QString Updater::updateFolder()
{
    return QStringLiteral("%1/%2/update")
        .arg(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), utils::appNameWithChannel());
}

QUrl Updater::takeHandedOverLink()
{
    QString refused;
    const QByteArray text = platform::takePrivateFile(launchLinkFile(), maxLinkBytes, &refused);
    if (!refused.isEmpty()) {
        FLOG_WARNING << "handed-over launch link refused" << flog::make_field("file", launchLinkFile().toStdString())
                     << flog::make_field("reason", refused.toStdString());
    }
    return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
}

void Updater::discardHandedOverLink()
{
    QString refused;
    if (platform::discardPrivateFile(launchLinkFile(), &refused)) {
        FLOG_INFO << "removed a launch link no client took" << flog::make_field("file", launchLinkFile().toStdString());
    } else if (!refused.isEmpty()) {
        FLOG_WARNING << "launch link left alone" << flog::make_field("file", launchLinkFile().toStdString())
                     << flog::make_field("reason", refused.toStdString());
    }
}

// The digest comes from the same server as the file, so TLS is what vouches
// for both; plain HTTP only for a developer's own loopback server.
bool Updater::addressAllowed(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    return environment_ == QLatin1String("dev") && url.scheme() == QLatin1String("http")
        && QHostAddress(url.host()).isLoopback();
}

void Updater::checkUpdate()
{
    QUrlQuery query;
    query.setQuery(QStringLiteral("version=%1&env=%2&os=%3").arg(currentVersion_.text(), environment_, osName_));
    manifestUrl_.setQuery(query);
    if (!addressAllowed(manifestUrl_)) {
        FLOG_ERROR << "update url refused: it is not https" << flog::make_field("obj", *this)
                   << flog::make_field("url", manifestUrl_.toString().toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    FLOG_DEBUG << "performing GET on update url" << flog::make_field("obj", *this)
               << flog::make_field("url", manifestUrl_.toString().toStdString());
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    stopped_.clear();
    startDeadline(timings_.manifestDeadlineMs);
    requestManifest(get(manifestUrl_));
    setStatus(version(), Checking, 0);
}

// Made on first use, like the network objects: on the engine's own thread.
void Updater::startDeadline(int ms)
{
    if (!deadline_) {
        deadline_ = new QTimer(this);
        deadline_->setSingleShot(true);
        connect(deadline_, &QTimer::timeout, this, &Updater::requestOverdue);
    }
    requestClock_.start();
    deadline_->start(ms);
}

void Updater::stopDeadline()
{
    if (deadline_)
        deadline_->stop();
}

void Updater::requestOverdue()
{
    if (!request_ || request_->isFinished())
        return;
    const bool download = status_ == Downloading;
    const qint64 elapsed = requestClock_.elapsed();
    if (download) {
        const qint64 allowed = std::min<qint64>(timings_.downloadLimitMs,
            timings_.downloadDeadlineMs + written_ * 1000 / std::max(1, timings_.downloadFloorBytesPerSecond));
        if (elapsed < allowed) {
            deadline_->start(int(std::min<qint64>(allowed - elapsed, std::numeric_limits<int>::max())));
            return;
        }
    }
    FLOG_ERROR << "update request took too long" << flog::make_field("obj", *this)
               << flog::make_field("url", request_->url().toString().toStdString())
               << flog::make_field("elapsedMs", elapsed) << flog::make_field("written", written_);
    stopped_ = download ? "download took too long" : "manifest took too long";
    request_->abort();
}

void Updater::requestManifest(QNetworkReply* reply)
{
    manifest_.clear();
    reply->setReadBufferSize(maxManifestBytes);
    connect(reply, &QNetworkReply::readyRead, this, &Updater::manifestData);
    connect(reply, &QNetworkReply::finished, this, &Updater::updateCheckFinished);
}

// Keeps what the reply brought, up to the limit; false when the manifest
// runs past it, and the request is then stopped.
bool Updater::takeManifestBytes(QNetworkReply* reply)
{
    if (!stopped_.empty())
        return false;
    manifest_ += reply->read(maxManifestBytes + 1 - manifest_.size());
    if (manifest_.size() <= maxManifestBytes)
        return true;
    FLOG_ERROR << "update manifest too large" << flog::make_field("obj", *this)
               << flog::make_field("url", reply->url().toString().toStdString())
               << flog::make_field("limit", maxManifestBytes);
    stopped_ = "update manifest too large";
    manifest_.clear();
    reply->abort();
    return false;
}

void Updater::manifestData()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        takeManifestBytes(reply);
}

QNetworkReply* Updater::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // A server that takes the request and then goes quiet would otherwise
    // hold the engine, and with it every later check, for good.
    request.setTransferTimeout(timings_.transferTimeoutMs);
    // Redirects come back as they are and are followed here (followRedirect),
    // each hop checked like the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::sslErrors, this, &Updater::reportSslErrors);
    request_ = reply;
    return reply;
}

// The next request when the reply is a redirect to follow, else null; a
// redirect that is refused sets *refused. Taken as the answer, a redirect
// would hash its own body as the setup.
QNetworkReply* Updater::followRedirect(QNetworkReply* reply, bool* refused)
{
    *refused = false;
    if (reply->error() != QNetworkReply::NoError || !isRedirect(reply))
        return nullptr;
    const QUrl target = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    const int hops = reply->property(hopsProperty).toInt() + 1;
    if (hops > maxRedirects) {
        FLOG_ERROR << "too many redirects" << flog::make_field("obj", *this)
                   << flog::make_field("url", reply->url().toString().toStdString())
                   << flog::make_field("redirects", maxRedirects);
        *refused = true;
        return nullptr;
    }
    if (!addressAllowed(target)) {
        FLOG_ERROR << "redirect refused: it is not https" << flog::make_field("obj", *this)
                   << flog::make_field("from", reply->url().toString().toStdString())
                   << flog::make_field("to", target.toString().toStdString());
        *refused = true;
        return nullptr;
    }
    FLOG_DEBUG << "following redirect" << flog::make_field("obj", *this)
               << flog::make_field("to", target.toString().toStdString());
    QNetworkReply* next = get(target);
    next->setProperty(hopsProperty, hops);
    return next;
}

void Updater::updateCheckFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // A manifest cut off at the limit or the deadline was logged where it was cut.
    if (!takeManifestBytes(reply)) {
        stopDeadline();
        setStatus(version(), Failed, 0);
        return;
    }
    bool refused = false;
    if (QNetworkReply* next = followRedirect(reply, &refused)) {
        requestManifest(next);
        return;
    }
    stopDeadline();
    if (refused) {
        setStatus(version(), Failed, 0);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        FLOG_ERROR << "update GET of manifest failed" << flog::make_field("obj", *this)
                   << flog::make_field("code", static_cast<int>(reply->error()))
                   << flog::make_field("errorDesc", reply->errorString().toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    const ManifestChoice choice = chooseUpdate(manifest_, manifestUrl_, osName_, environment_, currentVersion_);
    manifest_.clear();
    if (!choice.parseError.isEmpty()) {
        FLOG_ERROR << "failed to parse json update manifest" << flog::make_field("obj", *this)
                   << flog::make_field("error", choice.parseError.toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    for (const ManifestNote& note : choice.notes) {
        const std::string first = note.first.toStdString();
        const std::string second = note.second.toStdString();
        switch (note.kind) {
        case ManifestNote::OsMismatch:
            FLOG_DEBUG << "update skip item: os mismatch" << flog::make_field("obj", *this)
                       << flog::make_field("ours", first) << flog::make_field("update", second);
            break;
        case ManifestNote::EnvironmentMismatch:
            FLOG_DEBUG << "update skip item: environment mismatch" << flog::make_field("obj", *this)
                       << flog::make_field("ours", first) << flog::make_field("update", second);
            break;
        case ManifestNote::CurrentIsNewer:
            FLOG_DEBUG << "update skip item: current version is greater or equal" << flog::make_field("obj", *this)
                       << flog::make_field("currentVersion", first) << flog::make_field("itemVersion", second);
            break;
        case ManifestNote::FoundIsNewer:
            FLOG_DEBUG << "update skip item: found a greater version or equal" << flog::make_field("obj", *this)
                       << flog::make_field("greatestFoundVersion", first) << flog::make_field("itemVersion", second);
            break;
        case ManifestNote::Selected:
            FLOG_DEBUG << "found a good version" << flog::make_field("obj", *this) << flog::make_field("version", first)
                       << flog::make_field("url", second)
                       << flog::make_field("prevFoundVersion", note.third.toStdString());
            break;
        }
    }
    if (!choice.found()) {
        FLOG_DEBUG << "updater found no greater version" << flog::make_field("obj", *this);
        setStatus(version(), NoUpdateAvailable, 0);
        return;
    }
    downloadUrl_ = choice.downloadUrl;
    expectedDigest_ = choice.sha256;
    expectedSize_ = choice.size;
    setStatus(choice.version.text(), status_, progress_);
    startDownload();
}

void Updater::startDownload()
{
    if (!addressAllowed(downloadUrl_)) {
        FLOG_ERROR << "download url refused: it is not https" << flog::make_field("obj", *this)
                   << flog::make_field("url", downloadUrl_.toString().toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    // Our own name, never one from the manifest: a name from outside could
    // lead the file anywhere.
    const QString folder = updateFolder();
    downloadPath_ = QStringLiteral("%1/ostrel-setup-%2").arg(folder, version_.text());
    QString reason;
    try {
        platform::ensurePrivateFolder(folder);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (reason.isEmpty()) {
        QFile::remove(downloadPath_);
        if (!roomForDownload(folder)) {
            setStatus(version(), Failed, 0);
            return;
        }
        // Unbuffered, so that every failed write shows at once, not in a
        // flush whose result nobody reads.
        downloadFile_ = std::make_unique<QFile>(downloadPath_);
        if (!downloadFile_->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            reason = downloadFile_->errorString();
        else
            downloadFile_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!reason.isEmpty()) {
        downloadFile_.reset();
        FLOG_ERROR << "failed to create the downloaded file" << flog::make_field("obj", *this)
                   << flog::make_field("filename", downloadPath_.toStdString())
                   << flog::make_field("error", reason.toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    digest_.reset();
    writeFailed_ = false;
    stopped_.clear();
    written_ = 0;
    setStatus(version(), Downloading, 0);
    startDeadline(std::min(timings_.downloadDeadlineMs, timings_.downloadLimitMs));
    requestDownload(get(downloadUrl_));
}

// The manifest's size is the most the setup may have: it comes over the same
// checked connection as the digest.
qint64 Updater::downloadLimit() const
{
    return expectedSize_ > 0 ? expectedSize_ : maxUnsizedSetupBytes;
}

// Asked before a byte is written: a setup that cannot fit would fill the disk
// that the client's own settings and logs live on.
bool Updater::roomForDownload(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() >= downloadLimit())
        return true;
    FLOG_ERROR << "not enough free space for the download" << flog::make_field("obj", *this)
               << flog::make_field("folder", folder.toStdString())
               << flog::make_field("available", storage.bytesAvailable())
               << flog::make_field("needed", downloadLimit());
    return false;
}

void Updater::requestDownload(QNetworkReply* reply)
{
    // Without a bound the reply keeps whatever the network brings faster than
    // the file takes it: a fast or endless body would fill the memory.
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &Updater::downloadedData);
    connect(reply, &QNetworkReply::downloadProgress, this, &Updater::updateDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &Updater::downloadFinished);
}

// Only bytes that reached the file are hashed: a digest over received bytes
// would pass a file that a full disk cut short.
bool Updater::writeChunk(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return true;
    // The server's own length, or none at all, would let a body run on until
    // the disk is full.
    if (written_ + chunk.size() > downloadLimit()) {
        stopped_ = expectedSize_ > 0 ? "download larger than announced" : "download larger than a setup may be";
        FLOG_ERROR << stopped_ << flog::make_field("obj", *this)
                   << flog::make_field("received", written_ + chunk.size())
                   << flog::make_field("limit", downloadLimit());
        return false;
    }
    if (downloadFile_->write(chunk) != chunk.size()) {
        FLOG_ERROR << "writing the downloaded file failed" << flog::make_field("obj", *this)
                   << flog::make_field("filename", downloadPath_.toStdString())
                   << flog::make_field("error", downloadFile_->errorString().toStdString());
        writeFailed_ = true;
        return false;
    }
    written_ += chunk.size();
    digest_.addData(chunk);
    return true;
}

void Updater::downloadedData()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const QByteArray chunk = reply->readAll();
    if (!downloadFile_ || writeFailed_ || !stopped_.empty() || isRedirect(reply))
        return;
    if (!writeChunk(chunk))
        reply->abort();
}

void Updater::updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (status_ != Downloading || (reply && isRedirect(reply)))
        return;
    const qint64 total = bytesTotal > 0 ? bytesTotal : expectedSize_;
    // Without any size the bar stays at 0 until the download is complete.
    if (total <= 0)
        return;
    // A manifest size below the real one must not drive the bar past its end.
    const double percent = std::min(100.0, double(bytesReceived) / double(total) * 100.0);
    FLOG_DEBUG << "download progress" << flog::make_field("obj", *this)
               << flog::make_field("perc", static_cast<int>(percent));
    setStatus(version(), status_, percent);
}

void Updater::downloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    bool refused = false;
    if (QNetworkReply* next = followRedirect(reply, &refused)) {
        requestDownload(next);
        return;
    }
    stopDeadline();
    std::string failure;
    if (downloadFile_ && !writeFailed_ && stopped_.empty() && !refused)
        writeChunk(reply->readAll());
    if (downloadFile_) {
        downloadFile_->close();
        if (!writeFailed_ && downloadFile_->error() != QFileDevice::NoError) {
            FLOG_ERROR << "closing the downloaded file failed" << flog::make_field("obj", *this)
                       << flog::make_field("error", downloadFile_->errorString().toStdString());
            writeFailed_ = true;
        }
    }
    if (!stopped_.empty()) {
        failure = stopped_;
    } else if (!downloadFile_ || writeFailed_) {
        FLOG_ERROR << "download failed due to setup file not writen on disk" << flog::make_field("obj", *this);
        failure = "file write failed";
    } else if (reply->error() != QNetworkReply::NoError) {
        FLOG_ERROR << "download failed with error" << flog::make_field("obj", *this)
                   << flog::make_field("error", static_cast<int>(reply->error()))
                   << flog::make_field("desc", reply->errorString().toStdString());
        failure = "download failed";
    } else if (refused) {
        failure = "redirect not followed";
    } else {
        const QString downloaded = QString::fromLatin1(digest_.result().toHex());
        if (downloaded != expectedDigest_) {
            FLOG_ERROR << "sha256 signature of downloaded file is invalid" << flog::make_field("obj", *this)
                       << flog::make_field("downloaded", downloaded.toStdString())
                       << flog::make_field("signature", expectedDigest_.toStdString());
            failure = "signature check failed";
        }
    }
    downloadFile_.reset();
    if (failure.empty()) {
        FLOG_DEBUG << "download finished" << flog::make_field("obj", *this)
                   << flog::make_field("setupFilename", downloadPath_.toStdString());
        setupFile_ = downloadPath_;
        emit updateFileReady(setupFile_);
        setStatus(version(), UpdateReady, 100);
        return;
    }
    FLOG_ERROR << "download failed" << flog::make_field("obj", *this) << flog::make_field("exception", failure);
    QFile::remove(downloadPath_);
    setStatus(version(), Failed, 100);
}

void Updater::reportSslErrors(const QList<QSslError>& sslErrors)
{
    for (const QSslError& error : sslErrors)
        FLOG_ERROR << "updater ssl error" << flog::make_field("obj", *this)
                   << flog::make_field("error", error.errorString().toStdString());
}

void Updater::launchSetup()
{
    FLOG_DEBUG << "waiting for application to shutdown" << flog::make_field("obj", *this);
    bool clientEnded = false;
    for (int attempt = 0; attempt < timings_.attempts && !clientEnded; ++attempt) {
        try {
            // Taken and released at once: it only tells that the client is gone.
            utils::createAppRunningMutex();
            clientEnded = true;
        } catch (const std::exception&) {
            QThread::msleep(static_cast<unsigned long>(timings_.retryMs));
        }
    }
    if (!clientEnded) {
        FLOG_ERROR << "timeout while waiting for the application to terminate" << flog::make_field("obj", *this);
        failSetup();
        return;
    }
    FLOG_DEBUG << "application is not running" << flog::make_field("obj", *this);
    setStatus(version(), Started, 0);
    FLOG_DEBUG << "launching setup process" << flog::make_field("obj", *this)
               << flog::make_field("setup", setupPath_.toStdString());
    QThread::msleep(static_cast<unsigned long>(timings_.setupDelayMs));

    // The file waited in a folder for minutes and is run with our rights:
    // it is checked again right before the start, against the digest the
    // client's download was checked with, and run through the descriptor
    // the check read, never by its name again.
    const QString refused = setupDigest_.isEmpty() ? QStringLiteral("no digest was handed over")
                                                   : setupProgram_.open(setupPath_, setupDigest_.toLatin1());
    if (!refused.isEmpty()) {
        FLOG_ERROR << "setup file refused" << flog::make_field("obj", *this)
                   << flog::make_field("setup", setupPath_.toStdString())
                   << flog::make_field("reason", refused.toStdString());
        failSetup();
        return;
    }
    // Not a child: the setup outlives this engine if it must.
    auto* process = new QProcess();
    process->setProgram(setupProgram_.execPath());
    process->setArguments({ QStringLiteral("/silent") });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Updater::setupFinished);
    connect(process, &QProcess::errorOccurred, this, &Updater::setupError);
    process->start(QIODevice::ReadOnly);
}

void Updater::setupError(QProcess::ProcessError error)
{
    auto* process = qobject_cast<QProcess*>(sender());
    // Every other error ends in a finished signal; a setup that never started sends none.
    if (error != QProcess::FailedToStart || !process)
        return;
    FLOG_ERROR << "setup process could not be started" << flog::make_field("obj", *this)
               << flog::make_field("error", process->errorString().toStdString());
    process->deleteLater();
    failSetup();
}

// No client will be relaunched to take the handed-over link: it must not
// wait on disk for whoever starts next.
void Updater::failSetup()
{
    setupProgram_.close();
    discardHandedOverLink();
    setStatus(version(), Failed, 0);
}

void Updater::setupFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (auto* process = qobject_cast<QProcess*>(sender()))
        process->deleteLater();
    // A setup killed half-way may report the exit code 0.
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        FLOG_ERROR << "setup process did not finish correctly" << flog::make_field("obj", *this)
                   << flog::make_field("exitCode", exitCode)
                   << flog::make_field("crashed", exitStatus != QProcess::NormalExit);
        failSetup();
        return;
    }
    // The relaunched client must not inherit the setup's descriptor.
    setupProgram_.close();
    FLOG_DEBUG << "setup finished correctly" << flog::make_field("obj", *this);
    setStatus(version(), UpdateFinished, 100);
    relaunch();
}

// The handed-over link waits on disk only for the client started here to take
// it. A client that cannot start, one that dies first, or an older build that
// does not know "--handoverurl" (and then does not start at all) would leave
// the token lying there for whoever comes next.
void Updater::relaunch()
{
    if (!QProcess::startDetached(relaunchCommand_, relaunchArgs_)) {
        FLOG_ERROR << "relaunching the application failed" << flog::make_field("obj", *this)
                   << flog::make_field("relaunch", relaunchCommand_.toStdString());
        discardHandedOverLink();
        return;
    }
    const auto linkWaits = [] {
        const QFileInfo link(launchLinkFile());
        return link.exists() || link.isSymLink();
    };
    // Nothing else runs in the updater meanwhile: it ends once this is done.
    QElapsedTimer waited;
    waited.start();
    while (linkWaits() && waited.elapsed() < timings_.launchLinkWaitMs)
        QThread::msleep(100);
    if (linkWaits()) {
        FLOG_WARNING << "the relaunched application did not take the launch link" << flog::make_field("obj", *this)
                     << flog::make_field("waitedMs", waited.elapsed());
        discardHandedOverLink();
    }
}

void Updater::doUpdate(QUrl url)
{
    if (status_ != UpdateReady)
        return;
    runUpdate(url);
}

void Updater::runUpdate(const QUrl& url)
{
    const QString source = QDir(utils::applicationDir()).absoluteFilePath(QStringLiteral("updater"));
    FLOG_DEBUG << "about to run the updater" << flog::make_field("obj", *this)
               << flog::make_field("updaterExePath", source.toStdString());
    if (!QFileInfo::exists(source)) {
        FLOG_ERROR << "could not find the updater executable in the application path" << flog::make_field("obj", *this)
                   << flog::make_field("updaterPath", source.toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    // The updater runs from our private folder, so that an installation that
    // replaces the program folder does not replace the updater while it runs.
    const QString folder = updateFolder();
    const QString target = folder + QStringLiteral("/updater");
    const QFileInfo old(target);
    if ((old.exists() || old.isSymLink()) && !QFile::remove(target)) {
        FLOG_ERROR << "failed to delete temporary file" << flog::make_field("obj", *this)
                   << flog::make_field("file", target.toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    FLOG_DEBUG << "updater path in tmp" << flog::make_field("obj", *this)
               << flog::make_field("inTmp", target.toStdString());
    bool copied = false;
    try {
        platform::ensurePrivateFolder(folder);
        copied = QFile::copy(source, target)
            && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } catch (const std::exception& e) {
        FLOG_ERROR << "update folder unusable" << flog::make_field("obj", *this) << flog::make_field("error", e.what());
    }
    if (!copied) {
        FLOG_ERROR << "failed on updater copy to tmp" << flog::make_field("obj", *this)
                   << flog::make_field("from", source.toStdString()) << flog::make_field("to", target.toStdString());
        setStatus(version(), Failed, 0);
        return;
    }
    // Every local user can read a process's command line: the link and its
    // token go to the relaunched client through a file of ours instead, and
    // the client's own arguments as they show there, masked.
    const QString linkFile = launchLinkFile();
    QFile::remove(linkFile);
    const bool link = !url.isEmpty();
    if (link) {
        const QString failed = platform::writePrivateFile(linkFile, url.toString(QUrl::FullyEncoded).toUtf8());
        if (!failed.isEmpty()) {
            FLOG_ERROR << "failed to hand over the launch link" << flog::make_field("obj", *this)
                       << flog::make_field("file", linkFile.toStdString())
                       << flog::make_field("error", failed.toStdString());
            setStatus(version(), Failed, 0);
            return;
        }
    }
    QStringList args { QStringLiteral("--noupdate"), QStringLiteral("--setup=%1").arg(setupFile_),
        QLatin1String(digestPrefix) + expectedDigest_,
        QStringLiteral("--relaunch=%1").arg(QCoreApplication::applicationFilePath()) };
    if (platform::isDebuggerPresent())
        args << QStringLiteral("--debugupdater");
    args << QStringLiteral("--");
    for (const QString& arg : QCoreApplication::arguments())
        args << utils::maskTokens(arg);
    args << (link ? QLatin1String(handedOverLinkFlag) : QStringLiteral("--url="));
    if (QProcess::startDetached(target, args)) {
        FLOG_INFO << "launched updater" << flog::make_field("obj", *this)
                  << flog::make_field("executable", target.toStdString())
                  << flog::make_field("args", maskedArguments(args).toStdString());
        setStatus(version(), Started, 0);
    } else {
        FLOG_ERROR << "failed to launch updater" << flog::make_field("obj", *this)
                   << flog::make_field("executable", target.toStdString())
                   << flog::make_field("args", maskedArguments(args).toStdString());
        QFile::remove(linkFile);
        setStatus(version(), Failed, 0);
    }
}

void Updater::setStatus(const QString& version, UpdateStatus status, double progress)
{
    bool changed = false;
    const UpdateVersion parsed = UpdateVersion::parse(version);
    if (parsed != version_) {
        version_ = parsed;
        changed = true;
    }
    if (status != status_) {
        status_ = status;
        changed = true;
    }
    if (progress != progress_ || std::isnan(progress) || std::isnan(progress_)) {
        progress_ = progress;
        changed = true;
    }
    if (changed)
        emit updateInfoChanged(version_.text(), status_, progress_);
}

std::ostream& operator<<(std::ostream& os, Updater::UpdateStatus status)
{
    switch (status) {
    case Updater::Checking:
        return os << "Checking";
    case Updater::Downloading:
        return os << "Downloading";
    case Updater::UpdateReady:
        return os << "UpdateReady";
    case Updater::NoUpdateAvailable:
        return os << "NoUpdateAvailable";
    case Updater::Failed:
        return os << "Failed";
    case Updater::Started:
        return os << "Started";
    case Updater::UpdateFinished:
        return os << "Finished";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const Updater& updater)
{
    return os << "Updater[status=" << updater.status() << "]";
}
