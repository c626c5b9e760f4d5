#pragma once

#include "updater/update_version.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/private_files.h"

#include <memory>
#include <ostream>
#include <string>

class QNetworkReply;
class QTimer;

// The update engine. In the client it lives for one check: it fetches the
// manifest, downloads the newest build's setup while hashing it, and on
// request hands over to the updater program. In the updater program it waits
// for the client to end, runs the checked setup and starts the client again.
//
// Thread: the thread it lives on. The client creates it on the main thread
// and moves it to the update thread at once; the manifest request is made
// from the engine's own event loop, so the network objects are created and
// used on the update thread only. With "--noupdate" among the process
// arguments the engine reports NoUpdateAvailable already inside its
// constructor: an owner reads status() once it is connected rather than
// relying on that first report.
class Updater : public QObject {
    Q_OBJECT

public:
    enum UpdateStatus {
        Checking = 0,
        Downloading = 1,
        UpdateReady = 2,
        NoUpdateAvailable = 3,
        Failed = 4,
        Started = 5,
        UpdateFinished = 6,
    };
    Q_ENUM(UpdateStatus)

    // Only the updater program takes a setup and a relaunch command from its
    // command line: a client started with "--setup=X" must never run X.
    enum class Role { Client, UpdaterProgram };

    // How long the engine waits: for a stalled or slow transfer, and in the
    // updater program for the client. The defaults are the shipped values;
    // test builds shorten them.
    struct WaitTimings {
        // No byte for this long ends a request (Qt's own default for its
        // transfer time-out).
        int transferTimeoutMs = 30000;
        // The whole manifest request, redirects included. Silence alone is
        // no limit: a server that sends a byte now and then would hold the
        // engine, and with it every later check, for good.
        int manifestDeadlineMs = 30000;
        // The download may take this long, and beyond it as long as what has
        // arrived keeps up with the floor rate: a large setup gets time in
        // proportion to its size, a trickle is given up on. The floor is
        // far below any connection a client can hold a meeting over.
        int downloadDeadlineMs = 60000;
        int downloadFloorBytesPerSecond = 16 * 1024;
        // Whatever keeps up with the floor, one download ends after this
        // long: at the floor rate the largest setup a manifest may state
        // would take a day and a half, and every later check waits for it.
        // An hour brings 256 MiB over a line of 75 kB/s.
        int downloadLimitMs = 3600000;
        int attempts = 120;
        int retryMs = 1000;
        // The client's last files may still be closing after its lock is gone.
        int setupDelayMs = 1000;
        // For the relaunched client to take the handed-over link; it reads it
        // early in its start, so this is for a slow start after an update.
        int launchLinkWaitMs = 60000;
    };

    Updater(QUrl manifestUrl, QObject* parent = nullptr);
    Updater(QUrl manifestUrl, Role role, WaitTimings timings, QObject* parent = nullptr);

    QString version() const { return version_.text(); }
    UpdateStatus status() const { return status_; }
    double progress() const { return progress_; }
    QString setupFile() const { return setupFile_; }

    // This user's private folder for downloaded setups and the updater copy
    // they are run by: never the shared temporary folder, where another user
    // could swap them, and which may forbid running programs.
    static QString updateFolder();

    // The launch link a relaunch after an update is meant to join, taken
    // from the private file the client handed it over in and removed there;
    // empty when there is none. A link on a command line could be read by
    // every local user for as long as the process runs.
    static QUrl takeHandedOverLink();
    // Removes a launch link that no client is about to take: one left by an
    // updater that was killed, or by a relaunched client that never read it.
    static void discardHandedOverLink();

    // Hands over to the updater program; acts only in UpdateReady.
    Q_INVOKABLE void doUpdate(QUrl url);

public slots:
    void checkUpdate();

signals:
    void updateInfoChanged(QString version, Updater::UpdateStatus status, double downloadProgress);
    void updateFileReady(QString filename);

protected:
    // For engines that script their own reports (test stand-ins): reads no
    // command line and starts no check.
    explicit Updater(QObject* parent);

    void setStatus(const QString& version, UpdateStatus status, double progress);
    // Copies and starts the updater program; reached only in UpdateReady.
    virtual void runUpdate(const QUrl& url);

private slots:
    void manifestData();
    void updateCheckFinished();
    void updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadedData();
    void downloadFinished();
    void reportSslErrors(const QList<QSslError>& sslErrors);
    void setupFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void setupError(QProcess::ProcessError error);
    void requestOverdue();

private:
    void start(Role role);
    bool addressAllowed(const QUrl& url) const;
    QNetworkReply* get(const QUrl& url);
    void startDeadline(int ms);
    void stopDeadline();
    QNetworkReply* followRedirect(QNetworkReply* reply, bool* refused);
    void requestManifest(QNetworkReply* reply);
    bool takeManifestBytes(QNetworkReply* reply);
    void requestDownload(QNetworkReply* reply);
    void startDownload();
    qint64 downloadLimit() const;
    bool roomForDownload(const QString& folder);
    bool writeChunk(const QByteArray& chunk);
    void launchSetup();
    void failSetup();
    void relaunch();

    WaitTimings timings_;
    QNetworkAccessManager* network_ = nullptr; // made on first use, on the engine's thread
    QTimer* deadline_ = nullptr; // made on first use, on the engine's thread
    QElapsedTimer requestClock_; // since the running request (manifest or download) began
    QPointer<QNetworkReply> request_; // the latest request, a redirect's next hop included
    QString osName_;
    QString environment_;
    UpdateVersion currentVersion_;
    UpdateVersion version_;
    QString setupFile_;
    QUrl manifestUrl_;
    QByteArray manifest_; // what the manifest request has brought so far
    // Why the engine cut its running request short; empty while it has not.
    std::string stopped_;
    QUrl downloadUrl_;
    QString expectedDigest_;
    std::unique_ptr<QFile> downloadFile_;
    QString downloadPath_;
    bool writeFailed_ = false;
    qint64 written_ = 0;
    QCryptographicHash digest_ { QCryptographicHash::Sha256 };
    qint64 expectedSize_ = 0;
    UpdateStatus status_ = Checking;
    double progress_ = 0;
    QStringList relaunchArgs_;
    QString relaunchCommand_;
    QString setupPath_; // updater program only
    QString setupDigest_; // updater program only: what the client's check found
    platform::CheckedProgram setupProgram_; // updater program only: the setup as checked, until it ends
};

std::ostream& operator<<(std::ostream& os, Updater::UpdateStatus status);
std::ostream& operator<<(std::ostream& os, const Updater& updater);
