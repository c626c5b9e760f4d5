#include "update_app.h"

#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "utils/build_info.h"
#include "utils/console.h"
#include "utils/log_outputs.h"
#include "utils/qt_printers.h"

#include <QTimer>

namespace {

// A developer's own manifest server; the client hands real runs over on the command line.
const char* const developmentManifest = "http://127.0.0.1:8000/versions";

bool ends(Updater::UpdateStatus status)
{
    return status == Updater::NoUpdateAvailable || status == Updater::Failed || status == Updater::UpdateFinished;
}

} // namespace

UpdateApp::UpdateApp(int& argc, char** argv, Updater::WaitTimings timings)
    : QCoreApplication(argc, argv)
{
    setApplicationName(QStringLiteral("updater-%1").arg(QString::fromStdString(utils::environment())));
    setApplicationVersion(QString::fromStdString(utils::version()));

    flog::global_logger.setLevel(flog::level::debug);
    flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));
    utils::createAndAddFileOutputHook(&flog::global_logger, applicationName());

    engine_ = new Updater(QUrl(QString::fromLatin1(developmentManifest)), Updater::Role::UpdaterProgram, timings);
    connect(engine_, &Updater::updateInfoChanged, this,
        [this](const QString& version, Updater::UpdateStatus status, double progress) {
            updaterStatus(version, status, progress);
        });
    // The wait for the client and "--noupdate" alone end inside the engine's
    // constructor, before anything could listen: without this the program
    // would wait in its event loop for ever.
    if (ends(engine_->status())) {
        QTimer::singleShot(
            0, this, [this] { updaterStatus(engine_->version(), engine_->status(), engine_->progress()); });
    }
}

UpdateApp::~UpdateApp() = default;

void UpdateApp::updaterStatus(const QString&, Updater::UpdateStatus status, double)
{
    FLOG_DEBUG << "updater status" << flog::make_field("obj", static_cast<const QObject&>(*this))
               << flog::make_field("updateStatus", static_cast<int>(status));
    if (ends(status))
        exit(0);
}

int runUpdater(int argc, char** argv, Updater::WaitTimings timings)
{
    utils::attachToConsoleIfAny();
    UpdateApp app(argc, argv, timings);
    return app.exec();
}
