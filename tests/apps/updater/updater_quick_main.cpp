// The updater program with the wait for the client shortened, for tests that
// play a client which never ends: OSTREL_UPDATER_WAIT="attempts,retryMs,setupDelayMs[,launchLinkWaitMs]".
#include "update_app.h"

int main(int argc, char** argv)
{
    Updater::WaitTimings timings;
    const QStringList values = qEnvironmentVariable("OSTREL_UPDATER_WAIT").split(QLatin1Char(','));
    if (values.size() >= 3) {
        timings.attempts = values.at(0).toInt();
        timings.retryMs = values.at(1).toInt();
        timings.setupDelayMs = values.at(2).toInt();
    }
    if (values.size() == 4)
        timings.launchLinkWaitMs = values.at(3).toInt();
    return runUpdater(argc, argv, timings);
}
