#pragma once

#include "updater/updater.h"

#include <QCoreApplication>

// The updater program's application: its logging and its one update engine,
// which does all the work. It ends with 0 once the engine reaches an end
// (no update, failed, finished); a setup that is running or a ready download
// keep it alive.
class UpdateApp : public QCoreApplication {
public:
    UpdateApp(int& argc, char** argv, Updater::WaitTimings timings = Updater::WaitTimings());
    ~UpdateApp() override;

private:
    void updaterStatus(const QString& version, Updater::UpdateStatus status, double progress);

    Updater* engine_ = nullptr;
};

// The whole program: the application object and its event loop.
int runUpdater(int argc, char** argv, Updater::WaitTimings timings = Updater::WaitTimings());
