// The client's side of the hand-over as a process of its own, so that the
// engine finds "its" updater program beside the probe's copy:
// checks the manifest OSTREL_PROBE_MANIFEST (trusting the CA file
// OSTREL_PROBE_CA), hands over with the link OSTREL_PROBE_LINK once the update
// is ready, prints "PROBE status <n>" for every report and logs to stdout.
// Ends with 0 on Started, 1 on any other end, after printing its peak resident
// memory as "PROBE maxrss <KiB>".
// Started again by the updater program after the setup (its own path as the
// first argument, as the relaunch gives it), it writes its command line and
// the launch link it was given into OSTREL_PROBE_RELAUNCH_RECORD and ends.
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <sys/resource.h>

namespace {

int relaunched(const QStringList& args)
{
    QString link;
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("--url=")))
            link = a.mid(6);
        else if (a == QLatin1String("--handoverurl"))
            link = Updater::takeHandedOverLink().toString();
    }
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    QFile record(qEnvironmentVariable("OSTREL_PROBE_RELAUNCH_RECORD"));
    if (!cmdline.open(QIODevice::ReadOnly) || !record.open(QIODevice::WriteOnly))
        return 1;
    record.write(cmdline.readAll().replace('\0', ' ') + "\n" + link.toUtf8() + "\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QFileInfo(app.arguments().value(1)).canonicalFilePath() == app.applicationFilePath())
        return relaunched(app.arguments());
    flog::global_logger.setLevel(flog::level::debug);
    flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("OSTREL_PROBE_CA")));
    QSslConfiguration::setDefaultConfiguration(config);

    const QUrl link(qEnvironmentVariable("OSTREL_PROBE_LINK"));
    Updater engine(QUrl(qEnvironmentVariable("OSTREL_PROBE_MANIFEST")));
    QObject::connect(&engine, &Updater::updateInfoChanged, &app,
        [&engine, &app, link](const QString&, Updater::UpdateStatus status, double) {
            std::printf("PROBE status %d\n", int(status));
            std::fflush(stdout);
            if (status == Updater::UpdateReady)
                QMetaObject::invokeMethod(&engine, "doUpdate", Qt::QueuedConnection, Q_ARG(QUrl, link));
            else if (status == Updater::Started)
                app.exit(0);
            else if (status == Updater::Failed || status == Updater::NoUpdateAvailable)
                app.exit(1);
        });
    const int code = app.exec();
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("PROBE maxrss %ld\n", usage.ru_maxrss);
    return code;
}
