#include "../support/output_lines.h"
#include "../support/user_folders.h"
#include "child_process.h"
#include "local_user.h"
#include "utils/build_info.h"
#include "xvfb_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Variables a run adds to the user's environment (an empty value unsets one for Qt).
using Environment = QMap<QString, QString>;

// One run of a client build as a real process.
class ClientRun : public OutputLines {
public:
    ClientRun(const QString& binary, const UserFolders& user, const QStringList& args,
        const QMap<QString, QString>& extraEnv = {})
    {
        QProcessEnvironment env = user.environment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        start(binary, args, env, user.path());
    }
    // Any program, such as setpriv running the client as another user.
    ClientRun(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& folder)
    {
        start(program, args, env, folder);
    }
    ~ClientRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits until stdout shows text (the event loop runs once "starting main loop" is there).
    bool waitFor(const QByteArray& text, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!out_.contains(text) && t.elapsed() < timeoutMs) {
            process_.waitForReadyRead(100);
            out_ += process_.readAllStandardOutput();
            if (process_.state() == QProcess::NotRunning) {
                out_ += process_.readAllStandardOutput();
                break;
            }
        }
        return out_.contains(text);
    }
    void signal(int signalNumber) { ::kill(static_cast<pid_t>(process_.processId()), signalNumber); }
    bool finish(int timeoutMs = 20000)
    {
        // waitForFinished() is false for a process that has already ended.
        const bool done = process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
        out_ += process_.readAllStandardOutput();
        return done && process_.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return process_.exitCode(); }
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& folder)
    {
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(folder);
        // Warnings and errors go to stderr: read both as one stream, in order.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
        process_.waitForStarted();
    }

    QProcess process_;
};

// Runs the probe with a scenario to its end.
std::unique_ptr<ClientRun> probe(
    const UserFolders& user, const QByteArray& scenario, QStringList args = {}, QMap<QString, QString> env = {})
{
    env.insert("PROBE_SCENARIO", QString::fromLatin1(scenario));
    // Verbose: the records of start-up and shutdown are debug records.
    auto run = std::make_unique<ClientRun>(APP_PROBE_BIN, user,
        args << "--noupdate"
             << "--verbose",
        env);
    run->finish();
    return run;
}

QString roomLink(int i)
{
    return QStringLiteral("https://svc.test/?roomid=r%1&token=dG9rZW4tdmFsdWU=").arg(i);
}

// Each listed text appears, each on a line after the previous one.
void verifyInOrder(const ClientRun& run, const QList<QByteArray>& texts)
{
    int at = 0;
    for (const QByteArray& t : texts) {
        at = run.indexOf(t, at);
        QVERIFY2(at >= 0, (t + " missing or out of order in:\n" + run.out()).constData());
        ++at;
    }
}

} // namespace

class TestAppObject : public QObject {
    Q_OBJECT

    // The X server of the rows that draw on a display, started with the first.
    std::unique_ptr<XvfbServer> xvfb_;

private slots:
    void contextPropertiesAndOrderlyQuit()
    {
        UserFolders user;
        auto run = probe(user, "quit");
        QCOMPARE(run->exitCode(), 0);
        for (const char* name :
            { "userModel", "roomModel", "chatModel", "streamManager", "videoDeviceManager", "appInfo", "App",
                "audioConnectionManager", "audioDeviceManager", "coreSettings", "notificationManager", "orbelleUtils" })
            QVERIFY2(run->indexOf(QByteArray("PROBE context ") + name + " set") >= 0, name);
        verifyInOrder(*run,
            { "application launching", "loading main qml", "qml object created", "loading main qml completed",
                "starting main loop", "already_quitting=0", "UserModel shuting down", "stream manager destroy",
                "checkQuit: everything ok! proceeding with shutdown", "PROBE loop ended 0", "destroying app" });
        QCOMPARE(run->count("already trying to shutdown"), 0);
        // The settings are written when the application object goes.
        QVERIFY(QFile::exists(user.coreSettingsFile()));
    }

    void secondShutdownIsLoggedAndIgnored()
    {
        UserFolders user;
        auto run = probe(user, "quit-twice");
        QCOMPARE(run->exitCode(), 0);
        verifyInOrder(
            *run, { "already_quitting=0", "already_quitting=1", "already trying to shutdown", "PROBE loop ended 0" });
        QCOMPARE(run->count("client shutdown initiated"), 2);
        QCOMPARE(run->count("stream manager destroy"), 1);
    }

    // The loop ends only with the last of the parts: the service client is
    // done first, then the relay stream goes, and the encoder thread last.
    void quitGateWaitsForEveryPart()
    {
        UserFolders user;
        auto run = probe(user, "hold");
        QCOMPARE(run->exitCode(), 0);
        verifyInOrder(*run,
            { "client shutdown initiated", "checkQuit: streamManager not done yet", "stream manager destroy",
                "checkQuit: videoThreadManager not done yet", "PROBE releasing encoder",
                "checkQuit: everything ok! proceeding with shutdown", "PROBE loop ended 0" });
        QCOMPARE(run->indexOf("checkQuit: everything ok!"),
            run->indexOf("checkQuit: everything ok!", run->indexOf("PROBE releasing encoder")));
    }

    void fileOpenEventDeliversTheLink()
    {
        UserFolders user;
        auto run = probe(user, "file-open");
        QCOMPARE(run->exitCode(), 0);
        QVERIFY(run->indexOf("PROBE file-open empty consumed=false") >= 0);
        QVERIFY(run->indexOf("PROBE file-open link consumed=false") >= 0);
        QCOMPARE(run->count("received url in eventFilter"), 1);
        QCOMPARE(run->count("PROBE serviceUrlChanged"), 1);
        QVERIFY(run->indexOf("PROBE serviceUrlChanged https://svc.test:1100/?roomid=r1&token=c2VjcmV0LXRva2Vu") >= 0);
        // The link reaches the meeting-service client; its token never reaches the log.
        QVERIFY(run->indexOf("parsing url") >= 0);
        const int logged = run->indexOf("received url in eventFilter");
        QVERIFY(!run->lines().at(logged).contains("c2VjcmV0LXRva2Vu"));
        QVERIFY(!run->lines().at(run->indexOf("parsing url")).contains("c2VjcmV0LXRva2Vu"));
    }

    void closingTheWindowDoesNotEndTheLoop()
    {
        UserFolders user;
        auto run = probe(user, "close-window");
        QCOMPARE(run->exitCode(), 0);
        verifyInOrder(*run, { "PROBE loop still running", "client shutdown initiated", "PROBE loop ended 0" });
    }

    void languageFollowsTheSettingWithEnglishFallback()
    {
        UserFolders user;
        auto run = probe(user, "language", {},
            { { "LANG", "de_DE.UTF-8" }, { "LC_ALL", "de_DE.UTF-8" }, { "PROBE_LANGUAGES", "xx,swg,en" } });
        QCOMPARE(run->exitCode(), 0);
        QVERIFY2(run->indexOf("PROBE language start de Fehler") >= 0, run->out().constData());
        QVERIFY(run->indexOf("PROBE language xx Error signals=1") >= 0);
        QVERIFY(run->indexOf("could not load language file") >= 0);
        QVERIFY(run->indexOf("PROBE language swg Schniddzr signals=1") >= 0);
        QVERIFY(run->indexOf("PROBE language en Error signals=1") >= 0);
        // The unknown code stays in the setting; only the catalog falls back.
        QCOMPARE(user.coreSetting("Language").toString(), QStringLiteral("en"));

        UserFolders english;
        auto plain = probe(english, "language");
        QVERIFY(plain->indexOf("PROBE language start en Error") >= 0);
    }

    void eulaAcceptanceAndTexts()
    {
        UserFolders user;
        auto run = probe(user, "eula");
        QCOMPARE(run->exitCode(), 0);
        QVERIFY(run->indexOf("PROBE eula accepted-at-start false") >= 0);
        QVERIFY(run->indexOf("PROBE eula accepted true signals=1") >= 0);
        QVERIFY(run->indexOf("PROBE eula after-reset true") >= 0);
        QVERIFY(run->indexOf("[Endbenutzer-Lizenzvereinbarung]") >= 0); // eula-de.html
        QVERIFY(run->indexOf("PROBE eula text en") >= 0 && run->indexOf("[End User License Agreement]") >= 0);
        QVERIFY(run->indexOf("PROBE eula text nul 10 [before-nul]") >= 0);
        for (const char* refused : { "fr", "../eula/eula-de", "DE" })
            QVERIFY2(run->indexOf(QByteArray("PROBE eula text ") + refused + " 0 []") >= 0, refused);
        QCOMPARE(run->count("failed to read the eula file from disk"), 3);
        QVERIFY(run->indexOf("exists=0") >= 0);

        // A stored acceptance of another EULA version (even in other letter case) does not count.
        const QString stored = user.coreSetting("AcceptedEulaHash").toString();
        QCOMPARE(stored.size(), 32);
        QSettings(user.coreSettingsFile(), QSettings::IniFormat).setValue("AcceptedEulaHash", stored.toUpper());
        auto again = probe(user, "eula");
        QVERIFY(again->indexOf("PROBE eula accepted-at-start false") >= 0);
    }

    // The German and Swabian texts say everything the English one says, in
    // their own words: no English sentence is left standing in them.
    void eulaTextsAreTranslated_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("de") << "de";
        QTest::newRow("swg") << "swg";
    }

    void eulaTextsAreTranslated()
    {
        QFETCH(QString, lang);
        const auto sentences = [](const QString& lang) {
            QFile f(qEnvironmentVariable("OSTREL_SOURCE_DIR") + "/assets/eula/eula-" + lang + ".html");
            if (!f.open(QIODevice::ReadOnly))
                return QStringList {};
            const QString html = QString::fromUtf8(f.readAll());
            QStringList out;
            QRegularExpressionMatchIterator it
                = QRegularExpression("<(title|h1|p|li)>(.*?)</\\1>", QRegularExpression::DotMatchesEverythingOption)
                      .globalMatch(html);
            while (it.hasNext())
                out << it.next().captured(2).trimmed();
            return out;
        };
        const QStringList english = sentences("en");
        const QStringList translated = sentences(lang);
        QVERIFY(!english.isEmpty());
        QCOMPARE(translated.size(), english.size());
        for (const QString& sentence : english)
            QVERIFY2(!translated.contains(sentence), qPrintable(sentence));
    }

    void voiceActivationLevelReachesTheDevices()
    {
        UserFolders user;
        auto run = probe(user, "vad");
        QCOMPARE(run->exitCode(), 0);
        // The shipped default is a threshold of -20 dB.
        QVERIFY2(run->indexOf("PROBE vad start -20") >= 0, run->out().constData());
        QVERIFY(run->indexOf("PROBE vad changed -15") >= 0);
        QVERIFY(run->indexOf("Attempted to set invalid VAD level") < 0);
    }

    // ---- the real client

    void sigtermShutsDownInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void sigtermShutsDownInOrder()
    {
        QFETCH(int, signalNumber);
        UserFolders user;
        ClientRun run(OSTREL_BIN, user, { "--noupdate", "--verbose", "--autoaccepteula", "false" });
        QVERIFY(run.waitFor("application launching"));
        run.signal(signalNumber);
        QVERIFY(run.finish());
        QCOMPARE(run.exitCode(), 0);
        verifyInOrder(run,
            { "termination signal received", "client shutdown initiated",
                "checkQuit: everything ok! proceeding with shutdown", "application gracefully shutdown",
                "destroying app", "about to leave main()" });
        // The acceptance reached the disk with the orderly end.
        QCOMPARE(user.coreSetting("AcceptedEulaHash").toString().size(), 32);
    }

    void secondStartHandsOverOrRefuses()
    {
        UserFolders user;
        ClientRun first(OSTREL_BIN, user, { "--noupdate", "--verbose" });
        QVERIFY(first.waitFor("application launching"));

        ClientRun withLink(
            OSTREL_BIN, user, { "--noupdate", "--url", "https://svc.test/?roomid=r2&token=dG9rZW4tdmFsdWU=" });
        QVERIFY(withLink.finish());
        QCOMPARE(withLink.exitCode(), 0);
        QVERIFY(first.waitFor("parsing url"));
        QVERIFY(first.out().contains("roomid=r2"));
        QVERIFY(!first.out().contains("dG9rZW4tdmFsdWU="));

        ClientRun without(OSTREL_BIN, user, { "--noupdate" });
        QVERIFY(without.finish());
        QCOMPARE(without.exitCode(), 254);
        QVERIFY2(user.messageBoxes().contains("ostrel is already running."), user.messageBoxes().constData());

        first.signal(SIGTERM);
        QVERIFY(first.finish());
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!first.out().contains(QByteArray(100, 'r')));
    }

    // Five starts at the same moment, each with a link of its own: one runs on and opens every
    // link, its own and the four handed over; the other four end quietly.
    void fiveStartsAtOnceOpenEveryLink()
    {
        UserFolders user;
        std::vector<std::unique_ptr<ClientRun>> runs;
        for (int i = 1; i <= 5; ++i)
            runs.push_back(std::make_unique<ClientRun>(
                OSTREL_BIN, user, QStringList { "--noupdate", "--verbose", "--url", roomLink(i) }));
        auto ended = [&runs] {
            int n = 0;
            for (auto& run : runs)
                n += run->running() ? 0 : 1;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ended(), 4, 90000);
        ClientRun* client = nullptr;
        for (auto& run : runs) {
            if (run->running()) {
                client = run.get();
                continue;
            }
            QVERIFY(run->finish());
            QCOMPARE(run->exitCode(), 0);
            QCOMPARE(run->count("slave instance detected"), 1);
        }
        QVERIFY(client);
        for (int i = 1; i <= 5; ++i)
            QVERIFY2(client->waitFor(QByteArray("roomid=r") + QByteArray::number(i)), client->out().constData());
        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(client->count("parsing url"), 5);
    }

    // Links handed over while the running client is still busy starting (it takes nothing for two
    // seconds) all arrive, in the order of the starts: the last click decides the room.
    void linksHandedOverWhileTheClientStartsArriveInOrder()
    {
        UserFolders user;
        const QString busy = user.path() + "/busy-over";
        ClientRun client(APP_PROBE_BIN, user, { "--noupdate", "--verbose" },
            { { "PROBE_SCENARIO", "busy-start" }, { "PROBE_BUSY_FILE", busy } });
        QVERIFY(client.waitFor("application launching"));
        std::vector<std::unique_ptr<ClientRun>> starts;
        for (int i = 1; i <= 3; ++i) {
            starts.push_back(std::make_unique<ClientRun>(
                OSTREL_BIN, user, QStringList { "--noupdate", "--verbose", "--url", roomLink(i) }));
            // Its place in the queue is taken once the start knows it is not the first.
            QVERIFY(starts.back()->waitFor("application launching"));
        }
        // The client takes its first link two seconds after the last start came.
        QTest::qWait(2000);
        QFile over(busy);
        QVERIFY(over.open(QIODevice::WriteOnly));
        over.close();
        for (auto& start : starts) {
            QVERIFY(start->finish(60000));
            QCOMPARE(start->exitCode(), 0);
            QCOMPARE(start->count("slave instance detected"), 1);
        }
        QVERIFY(client.waitFor("PROBE busy over"));
        QVERIFY2(client.waitFor("roomid=r3"), client.out().constData());
        verifyInOrder(client, { "PROBE busy over", "roomid=r1", "roomid=r2", "roomid=r3" });
        QCOMPARE(client.count("parsing url"), 3);
        client.signal(SIGTERM);
        QVERIFY(client.finish());
    }

    // A running client that takes no link (stopped): the start says that its link was not opened,
    // ends with the status of an error, and leaves no token behind; the client, once it runs
    // again, does not open the link the user was told about as not opened.
    void linkNotTakenIsSaid()
    {
        UserFolders user;
        ClientRun client(APP_PROBE_BIN, user, { "--noupdate", "--verbose" });
        QVERIFY(client.waitFor("starting main loop"));
        client.signal(SIGSTOP);
        auto resume = qScopeGuard([&client] { client.signal(SIGCONT); });

        ClientRun start(APP_PROBE_BIN, user, { "--noupdate", "--verbose", "--url", roomLink(4) },
            { { "PROBE_HANDOVER_MS", "1500" } });
        QVERIFY(start.finish(30000));
        QCOMPARE(start.exitCode(), 254);
        QVERIFY2(start.indexOf("PROBE error Error | ostrel is running but did not take the link you opened. Please "
                               "open the link again.")
                >= 0,
            start.out().constData());
        QCOMPARE(start.count("slave instance detected"), 0);
        QDirIterator files(user.path() + "/runtime", QDir::Files);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("dG9rZW4"), qPrintable(f.fileName()));
        }

        resume.dismiss();
        client.signal(SIGCONT);
        QTest::qWait(500);
        client.signal(SIGTERM);
        QVERIFY(client.finish());
        QCOMPARE(client.count("roomid=r4"), 0);
    }

    // A start behind a client that is ending but hangs (stopped once it has resigned) waits for it
    // once, within one limit, and then says that the running client does not respond: neither a
    // second wait nor "already running" for a link that was never handed over.
    void startBehindAHungEndingClientSaysItDoesNotRespond_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("with a link") << QStringList { "--url", "https://svc.test/?roomid=r9&token=dG9rZW4tdmFsdWU=" };
        QTest::newRow("without a link") << QStringList {};
    }

    void startBehindAHungEndingClientSaysItDoesNotRespond()
    {
        QFETCH(QStringList, args);
        UserFolders user;
        ClientRun ending(
            APP_PROBE_BIN, user, { "--noupdate", "--verbose" }, { { "PROBE_SCENARIO", "shutdown-hangs" } });
        QVERIFY(ending.waitFor("single-instance role resigned"));
        ending.signal(SIGSTOP);

        ClientRun start(APP_PROBE_BIN, user,
            args << "--noupdate"
                 << "--verbose",
            { { "PROBE_ENDING_MS", "1500" } });
        QVERIFY(start.finish(30000));
        QCOMPARE(start.exitCode(), 254);
        QVERIFY2(start.indexOf("PROBE error Error | ostrel is still running but does not respond. Please end it, then "
                               "try again.")
                >= 0,
            start.out().constData());
        QCOMPARE(start.count("the running client is ending: waiting for it to end before starting"), 1);
        QCOMPARE(start.count("the running client did not end in time"), 1);
        QCOMPARE(start.count("PROBE context"), 0);
        // Its link is nowhere: not in the segment, which the ending client no longer reads.
        QDirIterator files(user.path() + "/runtime", QDir::Files);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("dG9rZW4tdmFsdWU"), qPrintable(f.fileName()));
        }
        ending.signal(SIGCONT);
    }

    // Another local user who made the single-instance files first, in this user's runtime folder
    // while it was open to all, gets no link from the client: with the folder still open the
    // client passes it over and starts with its link; with the folder closed again it refuses the
    // planted files and says what to do.
    void anotherUserGetsNoLinkFromTheClient_data()
    {
        QTest::addColumn<bool>("closedAgain");
        QTest::newRow("runtime folder open to others") << false;
        QTest::newRow("files planted, then the folder closed") << true;
    }

    void anotherUserGetsNoLinkFromTheClient()
    {
        QFETCH(bool, closedAgain);
        if (!LocalUser::possible())
            QSKIP("needs root and setpriv to start a process as another user");
        SharedRoot root;
        QVERIFY(root.isValid());
        const LocalUser me(root, 61234);
        const LocalUser other(root, 65534);
        QVERIFY(me.isValid() && other.isValid());
        if (!me.canRun(QStringLiteral(OSTREL_BIN)) || !other.canRun(QStringLiteral(PEER_PATH)))
            QSKIP("the test programs are not reachable by another user here");

        const QString runtime = me.folder(QStringLiteral("runtime"));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
        const QString key
            = QStringLiteral("%1_unique_memory_name_%2")
                  .arg(QString::fromStdString(utils::appName()), QString::fromStdString(utils::environment()));
        ChildProcess thief(LocalUser::launcher(),
            other.command(QStringLiteral(PEER_PATH), { QStringLiteral("plant"), runtime, key }),
            QProcessEnvironment::systemEnvironment(), QStringLiteral("thief"));
        QVERIFY(thief.waitFor("planted"));
        if (closedAgain)
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);

        UserFolders session;
        QProcessEnvironment env = me.environment(session.environment());
        const QString boxes = me.folder(QStringLiteral("home")) + QStringLiteral("/msgbox.txt");
        env.insert(QStringLiteral("OSTREL_TEST_MSGBOX_FILE"), boxes);
        const QString link = QStringLiteral("https://svc.test/?roomid=r7&token=dG9rZW4tdmFsdWU=");
        ClientRun client(LocalUser::launcher(),
            me.command(QStringLiteral(OSTREL_BIN),
                { QStringLiteral("--noupdate"), QStringLiteral("--verbose"), QStringLiteral("--url"), link }),
            env, me.folder(QStringLiteral("home")));
        if (closedAgain) {
            QVERIFY(client.finish());
            QCOMPARE(client.exitCode(), 255);
            QFile box(boxes);
            QVERIFY(box.open(QIODevice::ReadOnly));
            const QByteArray shown = box.readAll();
            QVERIFY2(shown.startsWith("Error\tostrel keeps its lock files in " + QFile::encodeName(runtime)
                         + ", but the file " + key.toUtf8() + " there cannot be used: it belongs to another user. "
                         + "Remove that file (or have your administrator remove it), then start ostrel again."),
                shown.constData());
        } else {
            QVERIFY2(client.waitFor("parsing url"), client.out().constData());
            QVERIFY(client.out().contains("roomid=r7"));
            client.signal(SIGTERM);
            QVERIFY(client.finish());
            QCOMPARE(client.exitCode(), 0);
        }
        QCOMPARE(client.count("slave instance detected"), 0);
        // Everything the thief printed, read to its end.
        thief.signal(SIGTERM);
        thief.finish();
        QVERIFY2(!thief.out().contains("link:"), thief.out().constData());
    }

    // Started without HOME (by a service, under env -i) and without a runtime folder from the
    // session, the client takes its home folder from the user database, as a login would, and
    // starts; its lock files go to the cache folder there.
    void startsWithoutHome()
    {
        if (!LocalUser::namespacesPossible())
            QSKIP("needs root, setpriv and unshare");
        SharedRoot root;
        QVERIFY(root.isValid());
        const LocalUser me(root, 61234);
        QVERIFY(me.isValid());
        if (!me.canRun(QStringLiteral(OSTREL_BIN)))
            QSKIP("the test programs are not reachable by another user here");
        UserFolders session;
        QProcessEnvironment env = me.environment(session.environment());
        for (const char* name : { "HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("OSTREL_TEST_MSGBOX_FILE"), me.folder(QStringLiteral("data")) + "/msgbox.txt");
        ClientRun client(LocalUser::namespaceLauncher(),
            me.commandWithAccount(
                QStringLiteral(OSTREL_BIN), { QStringLiteral("--noupdate"), QStringLiteral("--verbose") }),
            env, me.folder(QStringLiteral("data")));
        QVERIFY2(client.waitFor("starting main loop"), client.out().constData());
        QDirIterator locks(
            me.folder(QStringLiteral("home/.cache")), QDir::Files | QDir::System, QDirIterator::Subdirectories);
        QVERIFY2(locks.hasNext(), "no lock file in the cache folder of the home folder");
        client.signal(SIGTERM);
        QVERIFY(client.finish());
        QCOMPARE(client.exitCode(), 0);
    }

    // The first instance's own link takes the road through the shared memory,
    // after start-up.
    void ownLinkArrivesAfterStartUp()
    {
        UserFolders user;
        ClientRun run(
            OSTREL_BIN, user, { "--noupdate", "--verbose", "--url", "https://svc.test/?roomid=r1&token=abc" });
        QVERIFY(run.waitFor("parsing url"));
        QVERIFY(run.indexOf("parsing url") > run.indexOf("loading main qml completed"));
        run.signal(SIGTERM);
        QVERIFY(run.finish());
    }

    void verboseOptionPersists()
    {
        UserFolders user;
        {
            ClientRun run(OSTREL_BIN, user, { "--noupdate", "--verbose" });
            QVERIFY(run.waitFor("application launching"));
            run.signal(SIGTERM);
            QVERIFY(run.finish());
        }
        QCOMPARE(user.coreSetting("VerboseLog").toBool(), true);
        ClientRun plain(OSTREL_BIN, user, { "--noupdate" });
        QVERIFY(plain.waitFor("starting main loop"));
        QVERIFY(plain.out().contains("DEBU["));
        plain.signal(SIGTERM);
        QVERIFY(plain.finish());
    }

    void internalCompanyLinkSwitchesLogServerOn_data()
    {
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<bool>("stored");
        QTest::newRow("internal") << "quorvin-internal" << true;
        QTest::newRow("other letter case") << "Quorvin-Internal" << false;
        QTest::newRow("other company") << "acme" << false;
    }

    void internalCompanyLinkSwitchesLogServerOn()
    {
        QFETCH(QString, companyId);
        QFETCH(bool, stored);
        UserFolders user;
        ClientRun run(
            OSTREL_BIN, user, { "--noupdate", "--url", "https://svc.test/?roomid=r1&companyId=" + companyId });
        QVERIFY(run.waitFor("application launching"));
        run.signal(SIGTERM);
        QVERIFY(run.finish());
        QCOMPARE(user.coreSetting("GraylogOutput").toBool(), stored);
    }

    // The renderer the client settles on at start decides the timing of what
    // it draws. The software renderer draws each frame on the main thread:
    // there the pacer gathers the streams' pictures that arrive close
    // together, and asynchronous creation runs in slices between frames.
    // With OpenGL frames are drawn on a thread of their own at the display's
    // pace, which gathers pictures by itself: a picture is presented at once,
    // and Qt's own controller fits creation around the frames. The choice is
    // told in the log record "scene renderer chosen", whatever made it.
    void rendererDecidesPacingAndIncubation_data()
    {
        QTest::addColumn<Environment>("env");
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("record");
        const Environment xcb { { "QT_QPA_PLATFORM", "xcb" }, { "QT_QUICK_BACKEND", "" },
            { "LIBGL_ALWAYS_SOFTWARE", "1" } };
        auto with = [xcb](Environment more) {
            for (auto it = xcb.begin(); it != xcb.end(); ++it)
                if (!more.contains(it.key()))
                    more.insert(it.key(), it.value());
            return more;
        };
        QTest::newRow("OpenGL forced on llvmpipe")
            << with({ { "OSTREL_RENDERER", "opengl" } }) << false
            << QStringLiteral("renderer=opengl reason=forced gl_renderer=llvmpipe");
        QTest::newRow("llvmpipe: the client's choice")
            << with({}) << true << QStringLiteral("renderer=software reason=software OpenGL gl_renderer=llvmpipe");
        QTest::newRow("no OpenGL on the display") << with({ { "QT_XCB_GL_INTEGRATION", "none" } }) << true
                                                  << QStringLiteral("renderer=software reason=no OpenGL");
        QTest::newRow("OpenGL forced where there is none")
            << with({ { "QT_XCB_GL_INTEGRATION", "none" }, { "OSTREL_RENDERER", "opengl" } }) << true
            << QStringLiteral("renderer=software reason=no OpenGL");
        QTest::newRow("Qt's own variable") << Environment { { "QT_QUICK_BACKEND", "software" } } << true
                                           << QStringLiteral("renderer=software reason=Qt's variable");
    }
    void rendererDecidesPacingAndIncubation()
    {
        QFETCH(Environment, env);
        QFETCH(bool, software);
        QFETCH(QString, record);
        if (env.value("QT_QPA_PLATFORM") == "xcb") {
            if (!xvfb_)
                QVERIFY((xvfb_ = std::make_unique<XvfbServer>())->start());
            env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        }
        UserFolders user;
        auto run = probe(user, "renderer", {}, env);
        QCOMPARE(run->exitCode(), 0);
        QVERIFY2(run->indexOf(QByteArray("PROBE renderer ") + (software ? "software" : "opengl")) >= 0,
            run->out().constData());
        QVERIFY2(
            run->indexOf(QByteArray("PROBE incubation ") + (software ? "sliced" : "qt")) >= 0, run->out().constData());
        QVERIFY2(run->indexOf(QByteArray("PROBE pacer second picture ") + (software ? "held" : "at once")) >= 0,
            run->out().constData());
        const int chosen = run->indexOf("scene renderer chosen");
        QVERIFY2(chosen >= 0, run->out().constData());
        QVERIFY2(run->lines().at(chosen).contains(record.toUtf8()), run->lines().at(chosen).constData());
        QCOMPARE(run->count("scene renderer chosen"), 1);
        // Effects draw with either renderer.
        QCOMPARE(run->count("effects plainly"), 0);
    }

    // A voice library that fails to start is logged; the client runs without voice.
    void failedVoiceLibraryDoesNotStopTheClient()
    {
        UserFolders user;
        ClientRun run(OSTREL_BIN, user, { "--noupdate" }, { { "OSTREL_VOICESDK_INIT_ERROR", "1" } });
        QVERIFY(run.waitFor("Error during clientlib init"));
        run.signal(SIGTERM);
        QVERIFY(run.finish());
        QCOMPARE(run.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppObject)
#include "test_app_object.moc"
