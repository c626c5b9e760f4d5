#include "updater/updater.h"

#include "flog/flog.h"
#include "utils/build_info.h"
#include "utils/masking.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrlQuery>

#include <cmath>

namespace {

// The hand-over carries the launch link, whose token must not reach a log.
QString maskedArguments(const QStringList& args)
{
    QStringList masked;
    for (const QString& a : args)
        masked << utils::maskTokens(a);
    return masked.join(QLatin1Char(','));
}

} // namespace

Updater::Updater(QUrl manifestUrl, QObject* parent)
    : QObject(parent)
    , manifestUrl_(std::move(manifestUrl))
{
    bool noUpdate = false;
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--noupdate")) {
            FLOG_DEBUG << "found '--noupdate' will not do the update" << flog::make_field("obj", *this);
            noUpdate = true;
        }
    }
    if (noUpdate)
        setStatus(version_, NoUpdateAvailable, 0);
    else
        QMetaObject::invokeMethod(this, &Updater::checkUpdate, Qt::QueuedConnection);
}

Updater::Updater(QObject* parent)
    : QObject(parent)
{
}

void Updater::checkUpdate()
{
    QUrlQuery query;
    query.setQuery(QStringLiteral("version=%1&env=%2&os=%3")
                       .arg(QString::fromStdString(utils::version()), QString::fromStdString(utils::environment()),
                           QString::fromStdString(utils::osName())));
    manifestUrl_.setQuery(query);
    FLOG_DEBUG << "performing GET on update url" << flog::make_field("obj", *this)
               << flog::make_field("url", manifestUrl_.toString().toStdString());
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(QNetworkRequest(manifestUrl_));
    connect(reply, &QNetworkReply::finished, this, &Updater::updateCheckFinished);
    setStatus(version_, Checking, 0);
}

void Updater::updateCheckFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        FLOG_ERROR << "update GET of manifest failed" << flog::make_field("obj", *this)
                   << flog::make_field("code", static_cast<int>(reply->error()))
                   << flog::make_field("errorDesc", reply->errorString().toStdString());
        setStatus(version_, Failed, 0);
        return;
    }
    // Choosing a build from the manifest arrives with the update subsystem;
    // until then a fetched manifest offers nothing newer.
    FLOG_DEBUG << "updater found no greater version" << flog::make_field("obj", *this);
    setStatus(version_, NoUpdateAvailable, 0);
}

void Updater::doUpdate(QUrl url)
{
    if (status_ != UpdateReady)
        return;
    runUpdate(url);
}

void Updater::runUpdate(const QUrl& url)
{
    const QString source = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("updater"));
    FLOG_DEBUG << "about to run the updater" << flog::make_field("obj", *this)
               << flog::make_field("updaterExePath", source.toStdString());
    if (!QFileInfo::exists(source)) {
        FLOG_ERROR << "could not find the updater executable in the application path" << flog::make_field("obj", *this)
                   << flog::make_field("updaterPath", source.toStdString());
        setStatus(version_, Failed, 0);
        return;
    }
    const QString target = QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("updater"));
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        FLOG_ERROR << "failed to delete temporary file" << flog::make_field("obj", *this);
        setStatus(version_, Failed, 0);
        return;
    }
    FLOG_DEBUG << "updater path in tmp" << flog::make_field("obj", *this)
               << flog::make_field("inTmp", target.toStdString());
    if (!QFile::copy(source, target)) {
        FLOG_ERROR << "failed on updater copy to tmp" << flog::make_field("obj", *this)
                   << flog::make_field("from", source.toStdString()) << flog::make_field("to", target.toStdString());
        setStatus(version_, Failed, 0);
        return;
    }
    QStringList args { QStringLiteral("--noupdate"), QStringLiteral("--setup=%1").arg(setupFile_),
        QStringLiteral("--relaunch=%1").arg(QCoreApplication::applicationFilePath()), QStringLiteral("--") };
    args << QCoreApplication::arguments() << QStringLiteral("--url=%1").arg(url.toString());
    if (QProcess::startDetached(target, args)) {
        FLOG_INFO << "launched updater" << flog::make_field("obj", *this)
                  << flog::make_field("executable", target.toStdString())
                  << flog::make_field("args", maskedArguments(args).toStdString());
        setStatus(version_, Started, 0);
    } else {
        FLOG_ERROR << "failed to launch updater" << flog::make_field("obj", *this)
                   << flog::make_field("executable", target.toStdString())
                   << flog::make_field("args", maskedArguments(args).toStdString());
        setStatus(version_, Failed, 0);
    }
}

void Updater::setStatus(const QString& version, UpdateStatus status, double progress)
{
    bool changed = false;
    if (version != version_) {
        version_ = version;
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
        emit updateInfoChanged(version_, status_, progress_);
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
