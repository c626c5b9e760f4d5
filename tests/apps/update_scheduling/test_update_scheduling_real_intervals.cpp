#include "probe_run.h"

#include <QtTest>

// The shipped intervals, in real time: the first check comes half a minute
// after start-up, and the next one not half a minute after that.
class TestUpdateSchedulingRealIntervals : public QObject {
    Q_OBJECT

private slots:
    void firstCheckAfterHalfAMinute()
    {
        ProbeRun run({ "--verbose" },
            { { "PROBE_SCENARIO", "run" }, { "PROBE_ENGINE", "Checking@0,NoUpdateAvailable@20" },
                { "PROBE_RUN_MS", "65000" } });
        QVERIFY2(run.finish(120000), run.out());
        const qint64 first = run.at("PROBE engine 1 created");
        QVERIFY2(first >= 30000 * 95 / 100, run.out()); // coarse timers may fire 5 % early
        QVERIFY2(first < 45000, run.out());
        QVERIFY2(run.indexOf("PROBE loop ended 0 engines=1") >= 0, run.out());
    }
};

QTEST_GUILESS_MAIN(TestUpdateSchedulingRealIntervals)
#include "test_update_scheduling_real_intervals.moc"
