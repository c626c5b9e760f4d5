#pragma once

#include "single_instance/master_slave.h"
#include "update_timings.h"

#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <string>

class Updater;

// What the application object takes from the build it belongs to. shipped()
// gives this build's own values; a test program changes some of them before
// it constructs the application object.
struct AppBuild {
    static AppBuild shipped();

    // The log server; empty when the build has none.
    std::string graylogHost;
    quint16 graylogPort = 5390;
    // The build facts that decide whether periodic update checks run.
    std::string environment;
    int buildNumber = 0;
    UpdateTimings updateTimings;
    // How long a start waits for a client that is ending.
    MasterSlaveTimings singleInstanceTimings;
    // Makes the engine of one check for a manifest address; the engine starts
    // checking on its own. Null: the real engine.
    std::function<Updater*(const QUrl& manifestUrl)> createUpdater;
};
