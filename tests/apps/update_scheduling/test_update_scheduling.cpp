#include "probe_run.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

using Env = QMap<QString, QString>;

// Runs the probe to its end; --verbose, since the scheduling records are debug records.
std::unique_ptr<ProbeRun> probe(const QByteArray& scenario, Env env, QStringList args = {})
{
    env.insert("PROBE_SCENARIO", QString::fromLatin1(scenario));
    args << "--verbose";
    auto run = std::make_unique<ProbeRun>(args, env);
    if (!run->finish())
        qWarning().noquote() << "probe did not end cleanly:\n" << run->out();
    return run;
}

const QByteArray alreadyHaveUpdater = "checkUpdates called but we already have an updater";
const QByteArray shuttingDownForUpdate = "Application shutting down due to update starting";
const char* const launchLink = "https://svc.test/?roomid=r1&token=dG9rZW4tdmFsdWU=";

// The least time a timer of `ms` takes: Qt's coarse timers may fire up to 5 % early.
qint64 atLeast(int ms)
{
    return ms * 95 / 100;
}

} // namespace

class TestUpdateScheduling : public QObject {
    Q_OBJECT

private slots:
    // Each condition that switches periodic checks off leaves its record and
    // arms nothing, checked in the order given: the first that holds speaks.
    void skipConditions_data()
    {
        QTest::addColumn<Env>("env");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("record");
        const QByteArray dev = "skip update check: environment is 'dev' so no updater will be started";
        const QByteArray build0 = "skip update check: build number is 0 so this is a personal developer build";
        const QByteArray envVar = "skip update check: automatic updates disabled via the environment variable";
        const QByteArray cmdLine = "skip update check: auto updates disabled on cmd line";
        QTest::newRow("dev environment") << Env { { "PROBE_ENVIRONMENT", "dev" } } << QStringList() << dev;
        QTest::newRow("developer build") << Env { { "PROBE_BUILD_NUMBER", "0" } } << QStringList() << build0;
        QTest::newRow("ZEDIVA_NO_UPDATE=on") << Env { { "ZEDIVA_NO_UPDATE", "on" } } << QStringList() << envVar;
        QTest::newRow("ZEDIVA_NO_UPDATE=TRUE") << Env { { "ZEDIVA_NO_UPDATE", "TRUE" } } << QStringList() << envVar;
        QTest::newRow("--noupdate") << Env() << QStringList { "--noupdate" } << cmdLine;
        QTest::newRow("all at once: dev speaks")
            << Env { { "PROBE_ENVIRONMENT", "dev" }, { "PROBE_BUILD_NUMBER", "0" }, { "ZEDIVA_NO_UPDATE", "1" } }
            << QStringList { "--noupdate" } << dev;
        QTest::newRow("build 0 before the variable")
            << Env { { "PROBE_BUILD_NUMBER", "0" }, { "ZEDIVA_NO_UPDATE", "1" } } << QStringList { "--noupdate" }
            << build0;
    }

    void skipConditions()
    {
        QFETCH(Env, env);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, record);
        env.insert("PROBE_ENGINE", "NoUpdateAvailable@0");
        env.insert("PROBE_FIRST_MS", "50");
        env.insert("PROBE_LATER_MS", "50");
        env.insert("PROBE_RUN_MS", "700");
        const auto run = probe("run", env, args);
        QCOMPARE(run->count("skip update check"), 1);
        QVERIFY2(run->indexOf(record) >= 0, run->out());
        if (record.contains("environment variable"))
            QVERIFY(run->line(record).contains("env=ZEDIVA_NO_UPDATE"));
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=0") >= 0, run->out());
    }

    // The first check waits the start-up interval, each later one the longer
    // interval counted from the end of the previous check. Every engine runs
    // and is deleted on the update thread.
    void periodicChecks_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("nothing newer") << "NoUpdateAvailable";
        QTest::newRow("check failed") << "Failed";
    }

    void periodicChecks()
    {
        QFETCH(QString, outcome);
        const int first = 300;
        const int later = 1000;
        const auto run = probe("run",
            { { "PROBE_ENGINE", "Checking@0," + outcome + "@50" }, { "PROBE_FIRST_MS", QString::number(first) },
                { "PROBE_LATER_MS", QString::number(later) }, { "PROBE_RUN_MS", "2900" } });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());

        const qint64 created1 = run->at("PROBE engine 1 created");
        QVERIFY2(created1 >= atLeast(first), run->out());
        QVERIFY2(created1 < later, "the first check used the later interval");
        QVERIFY(run->line("PROBE engine 1 created").endsWith("/stable/linux/version.info"));
        QVERIFY(run->indexOf("PROBE engine 1 running on=update-thread") >= 0);
        QVERIFY(run->indexOf("PROBE engine 1 destroyed on=update-thread") >= 0);

        // The engine's end: its destruction comes before the re-arm.
        const int dropped1 = run->indexOf("PROBE engine 1 destroyed");
        const int created2 = run->indexOf("PROBE engine 2 created");
        QVERIFY2(created2 > dropped1, run->out());
        QVERIFY2(run->at("PROBE engine 2 created") - created1 >= 50 + atLeast(later), run->out());
        QVERIFY(run->indexOf("PROBE engine 2 destroyed on=update-thread") >= 0);

        // Both outcomes reach the interface and the record.
        QVERIFY(run->indexOf("PROBE status Checking") >= 0);
        QVERIFY(run->indexOf("PROBE status " + outcome.toLatin1()) > run->indexOf("PROBE status Checking"));
        QVERIFY(run->indexOf("updater status changed") >= 0);
        QVERIFY(run->line("updater status changed").contains("updateStatus=Checking"));
        QCOMPARE(run->count(alreadyHaveUpdater), 0);
    }

    // A second outdated-version error while a check runs only warns.
    void secondCheckWhileOneRunsOnlyWarns()
    {
        const auto run = probe(
            "outdated-twice", { { "PROBE_ENGINE", "Checking@0" }, { "PROBE_RUN_MS", "500" } }, { "--noupdate" });
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=1") >= 0, run->out());
        QCOMPARE(run->count(alreadyHaveUpdater), 1);
        QVERIFY(run->line(alreadyHaveUpdater).contains("updater=Updater[status=Checking]"));
        // The engine still running at exit is deleted on its thread.
        QVERIFY(run->indexOf("PROBE engine 1 destroyed on=update-thread") >= 0);
    }

    // With periodic checks off an outdated-version error runs one check;
    // its end arms the timer, but nothing listens to it.
    void outdatedVersionWithPeriodicChecksOff()
    {
        const auto run = probe("outdated",
            { { "PROBE_ENGINE", "Checking@0,NoUpdateAvailable@50" }, { "PROBE_FIRST_MS", "100" },
                { "PROBE_LATER_MS", "200" }, { "PROBE_RUN_MS", "1200" } },
            { "--noupdate" });
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=1") >= 0, run->out());
        QVERIFY(run->indexOf("PROBE engine 1 destroyed on=update-thread") >= 0);
    }

    // An engine that is done inside its constructor (the real one with
    // --noupdate among the arguments) is still dropped, so a later check can
    // run.
    void engineDoneInItsConstructorIsDropped_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("real engine") << QString();
        QTest::newRow("scripted, nothing newer") << "NoUpdateAvailable@ctor";
        QTest::newRow("scripted, failed") << "Failed@ctor";
    }

    void engineDoneInItsConstructorIsDropped()
    {
        QFETCH(QString, engine);
        Env env { { "PROBE_AGAIN_MS", "400" }, { "PROBE_RUN_MS", "1200" } };
        if (!engine.isEmpty())
            env.insert("PROBE_ENGINE", engine);
        const auto run = probe("outdated-again", env, { "--noupdate" });
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=2") >= 0, run->out());
        QCOMPARE(run->count(alreadyHaveUpdater), 0);
        QVERIFY2(run->indexOf("PROBE engine 2 destroyed") > run->indexOf("PROBE engine 2 created"), run->out());
        if (engine.isEmpty())
            QCOMPARE(run->count("found '--noupdate' will not do the update"), 2);
    }

    // A server that takes the connection and never answers: the check gives
    // up and the next one runs on time, instead of the hung engine refusing
    // every later check.
    void hungCheckGivesWayToTheNext()
    {
        QTcpServer silent; // never accepted: the kernel completes the connection, nobody answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const auto run = probe("run",
            { { "PROBE_MANIFEST", QStringLiteral("https://127.0.0.1:%1/version.info").arg(silent.serverPort()) },
                { "PROBE_TRANSFER_TIMEOUT_MS", "500" }, { "PROBE_FIRST_MS", "100" }, { "PROBE_LATER_MS", "300" },
                { "PROBE_RUN_MS", "4000" } });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        QVERIFY2(run->indexOf("PROBE status Failed") >= 0, run->out());
        QVERIFY2(run->indexOf("PROBE engine 1 destroyed") >= 0, run->out());
        QVERIFY2(run->indexOf("PROBE engine 2 created") > run->indexOf("PROBE engine 1 destroyed"), run->out());
        QCOMPARE(run->count(alreadyHaveUpdater), 0);
    }

    // Relaunched by the updater: the launch link comes from the private
    // hand-over file, which is gone afterwards, and wins over an older link
    // that the command line shows masked.
    void handedOverLinkIsTheLaunchLink()
    {
        QTemporaryDir cache;
        const QString folder = cache.path() + "/ostrel-dev/update";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString linkFile = folder + "/launch-link";
        QFile file(linkFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(launchLink) > 0);
        file.close();
        QVERIFY(QFile::setPermissions(linkFile, QFile::ReadOwner | QFile::WriteOwner));

        const auto run = probe("run",
            { { "XDG_CACHE_HOME", cache.path() }, { "PROBE_ENGINE", "NoUpdateAvailable@0" },
                { "PROBE_RUN_MS", "500" } },
            { "--url", "https://svc.test/?roomid=old&token=b2xk...", "--handoverurl" });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        const QByteArray got = run->line("got url string from command line");
        QVERIFY2(got.contains("roomid=r1"), run->out());
        QVERIFY2(!got.contains("dG9rZW4tdmFsdWU="), got.constData());
        QVERIFY(!QFileInfo::exists(linkFile));
    }

    // A check asked for while the thread of the engine just dropped is still
    // winding down runs on a fresh start of that thread, instead of staying
    // on a loop that is about to end.
    void checkRightAfterADroppedEngineRuns()
    {
        const auto run = probe("outdated-twice",
            { { "PROBE_ENGINE_1", "Failed@ctor" }, { "PROBE_ENGINE", "Checking@0,NoUpdateAvailable@100" },
                { "PROBE_RUN_MS", "1000" } },
            { "--noupdate" });
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=2") >= 0, run->out());
        QCOMPARE(run->count(alreadyHaveUpdater), 0);
        const int running = run->indexOf("PROBE engine 2 running on=update-thread");
        QVERIFY2(running > run->indexOf("PROBE engine 1 destroyed on=update-thread"), run->out());
        QVERIFY(run->indexOf("PROBE status NoUpdateAvailable", running) > running);
        QVERIFY(run->indexOf("PROBE engine 2 destroyed on=update-thread") > running);
    }

    // A ready update that the user starts: the launch link goes to the
    // hand-over, Started shuts the client down and the service hears
    // "updating". A repeated Started is logged again and the shutdown
    // already under way ignores it.
    void handOverOnReadyUpdate_data()
    {
        QTest::addColumn<QString>("handOver");
        QTest::newRow("started") << "Started";
        QTest::newRow("started twice") << "Started,Started";
    }

    void handOverOnReadyUpdate()
    {
        QFETCH(QString, handOver);
        const int reports = handOver.split(',').size();
        const auto run = probe("update",
            { { "PROBE_ENGINE", "Checking@0,Downloading@20:50,UpdateReady@60" }, { "PROBE_HANDOVER", handOver },
                { "PROBE_FIRST_MS", "800" }, { "PROBE_RUN_MS", "5000" } },
            { "--url", launchLink });
        QVERIFY2(run->indexOf("PROBE loop ended 0 engines=1") >= 0, run->out());
        QVERIFY2(run->indexOf("PROBE run over") < 0, "the update did not end the client");

        const int ready = run->indexOf("PROBE status UpdateReady version=3.6000");
        QVERIFY2(ready > run->indexOf("PROBE status Downloading"), run->out());
        QVERIFY(run->indexOf("PROBE status Downloading") > run->indexOf("PROBE status Checking"));
        const int doUpdate = run->indexOf(QByteArray("PROBE engine 1 doUpdate url=") + launchLink);
        QVERIFY2(doUpdate > ready, run->out());
        QVERIFY(run->indexOf("PROBE status Started") > doUpdate);
        // A repeat comes from the low-priority update thread: on a loaded
        // machine it can be posted after the shutdown has already ended the
        // loop, so it is counted only when it arrived in time.
        const int arrived = run->count(shuttingDownForUpdate);
        QVERIFY2(arrived >= 1 && arrived <= reports, run->out());
        QVERIFY(run->line(shuttingDownForUpdate).contains("version=3.6000"));
        QVERIFY2(run->indexOf("PROBE shutdown reason Updating") >= 0, run->out());
        QCOMPARE(run->count("client shutdown initiated"), arrived);
        QCOMPARE(run->count("already trying to shutdown"), arrived - 1);
        QCOMPARE(run->count("PROBE shutdown reason"), 1);
    }

    // Without an update that really starts, the service is never told the
    // client is updating: the quit that follows is an ordinary one.
    void quitWithoutStartedUpdateIsNoUpdate_data()
    {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("handOver");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("hand-over failed") << QByteArray("update") << "Checking@0,UpdateReady@30"
                                          << "Failed" << true;
        QTest::newRow("asked before the update was ready")
            << QByteArray("update-before-ready") << "Checking@0,NoUpdateAvailable@300"
            << "Started" << false;
        QTest::newRow("no engine") << QByteArray("update-without-engine") << "Checking@0,UpdateReady@30"
                                   << "Started" << false;
    }

    void quitWithoutStartedUpdateIsNoUpdate()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, engine);
        QFETCH(QString, handOver);
        QFETCH(bool, handedOver);
        const auto run = probe(scenario,
            { { "PROBE_ENGINE", engine }, { "PROBE_HANDOVER", handOver }, { "PROBE_FIRST_MS", "100" },
                { "PROBE_LATER_MS", "60000" }, { "PROBE_RUN_MS", "1500" } },
            { "--url", launchLink });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        QVERIFY(run->indexOf("PROBE starting update") >= 0);
        QCOMPARE(run->indexOf("PROBE engine 1 doUpdate") >= 0, handedOver);
        QCOMPARE(run->count(shuttingDownForUpdate), 0);
        // None: the service client closes with "quitting".
        QVERIFY2(run->indexOf("PROBE shutdown reason None") > run->indexOf("PROBE run over"), run->out());
        if (handedOver)
            QVERIFY(run->indexOf("PROBE engine 1 destroyed on=update-thread") >= 0);
    }

    // A new update channel drops a waiting update, and the next check asks
    // the new channel's manifest one later interval afterwards.
    void channelChangeDropsTheEngine()
    {
        const int later = 700;
        const auto run = probe("channel",
            { { "PROBE_ENGINE", "Checking@0,UpdateReady@30" }, { "PROBE_FIRST_MS", "200" },
                { "PROBE_LATER_MS", QString::number(later) }, { "PROBE_RUN_MS", "2200" } });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        const int changing = run->indexOf("PROBE changing channel");
        QVERIFY2(changing > run->indexOf("PROBE status UpdateReady"), run->out());
        QVERIFY(run->indexOf("PROBE status NoUpdateAvailable") > changing);
        QVERIFY(run->indexOf("PROBE engine 1 destroyed on=update-thread") > changing);
        QVERIFY(run->line("PROBE engine 1 created").contains("/stable/"));
        QVERIFY(run->line("PROBE engine 2 created").endsWith("/beta/linux/version.info"));
        QVERIFY(run->at("PROBE engine 2 created") - run->at("PROBE engine 1 created") >= 30 + atLeast(later));
        // Each status is on record once, as it was reached.
        QCOMPARE(run->count("updateStatus=UpdateReady"), 2);
        QCOMPARE(run->count("updateStatus=NoUpdateAvailable"), 1);
    }
};

QTEST_GUILESS_MAIN(TestUpdateScheduling)
#include "test_update_scheduling.moc"
