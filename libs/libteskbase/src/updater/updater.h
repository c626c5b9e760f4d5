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
    void setStatus(const QString& version, UpdateStatus status, double progress);

private slots:
    void updateCheckFinished();

private:
    void runUpdate(const QUrl& url);

    QNetworkAccessManager network_;
    QUrl manifestUrl_;
    QString version_ { QStringLiteral("0.0") };
    QString setupFile_;
    UpdateStatus status_ = Checking;
    double progress_ = 0;
};

std::ostream& operator<<(std::ostream& os, Updater::UpdateStatus status);
std::ostream& operator<<(std::ostream& os, const Updater& updater);
