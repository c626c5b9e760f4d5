// The client's side of the hand-over as a process of its own, so that the
// engine finds "its" updater program beside the probe's copy:
// checks the manifest OSTREL_PROBE_MANIFEST (trusting the CA file
// OSTREL_PROBE_CA), hands over with the link OSTREL_PROBE_LINK once the update
// is ready, prints "PROBE status <n>" for every report and logs to stdout.
// Ends with 0 on Started, 1 on any other end.
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "updater/updater.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    return app.exec();
}
