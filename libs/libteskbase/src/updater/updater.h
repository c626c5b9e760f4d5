#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

class QNetworkReply;

// The update engine for one check: fetches the update manifest and, when a
// newer build is ready, hands over to the updater program. Created on the main
// thread without a parent and then moved to the update thread by its owner.
//
// The manifest request is made from the engine's own event loop, so the
// network objects are created and used on the update thread only. With
// "--noupdate" among the process arguments the engine reports
// NoUpdateAvailable already inside its constructor: an owner reads status()
// once it is connected rather than relying on that first report.
//
// This form fetches the manifest and reports the outcome of the request; the
// manifest evaluation and the download arrive with the update subsystem.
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

    Updater(QUrl manifestUrl, QObject* parent = nullptr);

    QString version() const { return version_; }
    UpdateStatus status() const { return status_; }
    double progress() const { return progress_; }
    QString setupFile() const { return setupFile_; }

    // Hands over to the updater program; acts only in UpdateReady.
    Q_INVOKABLE void doUpdate(QUrl url);

public slots:
    void checkUpdate();

signals:
    void updateInfoChanged(QString version, Updater::UpdateStatus status, double downloadProgress);

protected:
    // For engines that script their own reports (test stand-ins): reads no
    // command line and starts no check.
    explicit Updater(QObject* parent);

    void setStatus(const QString& version, UpdateStatus status, double progress);
    // Copies and starts the updater program; reached only in UpdateReady.
    virtual void runUpdate(const QUrl& url);

private slots:
    void updateCheckFinished();

private:
    QNetworkAccessManager* network_ = nullptr; // made on first use, on the engine's thread
    QUrl manifestUrl_;
    QString version_ { QStringLiteral("0.0") };
    QString setupFile_;
    UpdateStatus status_ = Checking;
    double progress_ = 0;
};

std::ostream& operator<<(std::ostream& os, Updater::UpdateStatus status);
std::ostream& operator<<(std::ostream& os, const Updater& updater);
