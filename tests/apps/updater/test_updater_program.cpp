/*
 * Runs the updater as a separate process against the folders of a simulated user and checks what
 * it does with the setup, the relaunch and the launch link. Scene lays out the folders, a fake
 * setup and a fake client to relaunch, both of which leave records. A test alters the scene or the
 * arguments, starts the updater, and judges it by its output, the logs and the files that exist
 * afterwards. Where the client must still be running, a peer process holds the application-running
 * lock, and ending that peer lets the updater go on.
 */
#include "user_folders.h"
#include "utils/build_info.h"
#include "utils/masking.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Distinctive text that the tests search for in output and logs, where it must not turn up.
const QString token = QStringLiteral("S3CRETT0KEN");
const QString launchLink = QStringLiteral("https://svc.test/join?roomid=7&token=") + token;

// Records its start time (ms since the epoch) and its arguments, then ends
// with SETUP_EXIT.
const QByteArray fakeSetup = "#!/bin/sh\n"
                             "printf '%s\\n' \"$(($(date +%s%N) / 1000000))\" \"$@\" > \"$SETUP_RECORD\"\n"
                             "exit \"${SETUP_EXIT:-0}\"\n";

// Sets the permissions explicitly, so the umask has no say in them. The result is false if
// opening, writing all the bytes or setting the permissions fails, and the file may then be half
// done.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size()
        && f.setPermissions(permissions);
}

// A file that cannot be opened gives an empty list, so a test can poll for a record that has not
// been written yet. Empty lines are dropped, among them the one after the final newline.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

const QFile::Permissions ownerRw = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions ownerRwx = ownerRw | QFile::ExeOwner;

} // namespace

class TestUpdaterProgram : public QObject {
    Q_OBJECT

    // One simulated user per test: their folders, the setup waiting in the
    // update folder, and the records of the fakes.
    struct Scene {
        UserFolders user;
        QString setup;
        // Written by the fake setup: its start time on the first line, then one argument per line.
        // If the file does not exist, the setup never ran.
        QString setupRecord;
        // What the updater is told to start after the setup. The argument builders read it when
        // called, so a test that points it elsewhere must do so first.
        QString relaunch;
        QString relaunchRecord;
        // SHA-256 of the unchanged fake setup, in hex. A test that puts another setup in place and
        // wants it accepted has to hand over a digest of its own.
        QByteArray digest;
        QProcessEnvironment env;

        Scene()
        {
            const QString folder = user.path() + "/cache/ostrel-dev/update";
            QDir().mkpath(folder);
            // mkpath() leaves the rights to the umask; this narrows the folder to its owner
            // whatever the umask is.
            QFile::setPermissions(folder, ownerRwx);
            setup = folder + "/ostrel-setup-3.1";
            setupRecord = user.path() + "/setup-record";
            relaunch = user.path() + "/relaunch.sh";
            relaunchRecord = user.path() + "/relaunch-record";
            // The setup has no execute bit here, so the tests in which it runs also show that the
            // updater can start a file without one.
            writeFile(setup, fakeSetup, ownerRw);
            writeFile(relaunch, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RELAUNCH_RECORD\"\n", ownerRwx);
            digest = QCryptographicHash::hash(fakeSetup, QCryptographicHash::Sha256).toHex();
            env = user.environment();
            // The fakes find their record paths in these variables, which reach them through the
            // updater's environment. Every updater therefore has to be started with this env, or
            // no record appears.
            env.insert("SETUP_RECORD", setupRecord);
            env.insert("RELAUNCH_RECORD", relaunchRecord);
        }
        // The program path comes first, as in argv. The relaunch record is compared with this
        // whole list, so the path is expected among the arguments the fake client receives.
        QStringList clientArgs() const { return { "/opt/ostrel/ostrel", "--verbose", "--url=" + launchLink }; }
        // The hand-over line as the client writes it.
        QStringList handOver() const
        {
            // The order matters to the tests: "--sha256" is item 2, and they replace or remove it
            // by that index. What follows "--" is the client's own command line.
            return QStringList { "--noupdate", "--setup=" + setup, "--sha256=" + QString(digest),
                "--relaunch=" + relaunch, "--" }
            + clientArgs();
        }
        // As the client writes it when it hands a link over: its own
        // arguments masked, the link in the launch-link file.
        QStringList handOverWithLink() const
        {
            return QStringList { "--noupdate", "--setup=" + setup, "--sha256=" + QString(digest),
                "--relaunch=" + relaunch, "--", "/opt/ostrel/ostrel", "--verbose",
                utils::maskTokens("--url=" + launchLink), "--handoverurl" };
        }
        QString updateFolder() const { return QFileInfo(setup).absolutePath(); }
        QString linkFile() const { return updateFolder() + "/launch-link"; }
        bool writeLinkFile() const { return writeFile(linkFile(), launchLink.toUtf8(), ownerRw); }
        // The log of the client itself, once it has left main().
        QByteArray clientLog() const
        {
            const QString logs = user.path() + "/data/ostrel-dev/logs";
            for (const QString& name : QDir(logs).entryList({ "*.log" }, QDir::Files)) {
                // The updater and the client log to the same folder, and the file name tells them
                // apart.
                if (name.startsWith("updater-"))
                    continue;
                QFile f(logs + "/" + name);
                const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                // An unfinished log counts as none. Callers can poll until the result is not
                // empty, and then a line that is absent was really never written.
                return text.contains("about to leave main()") ? text : QByteArray();
            }
            return {};
        }
        QByteArray logFile() const
        {
            const QString logs = user.path() + "/data/ostrel-dev/logs";
            const QStringList files = QDir(logs).entryList({ "updater-dev-*.log" }, QDir::Files);
            // With no updater log, or more than one, it is unclear which run is meant, so the
            // result is empty and a check for some text in it fails.
            if (files.size() != 1)
                return {};
            QFile f(logs + "/" + files.first());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
    };

    // Runs an updater program to its end; returns its output.
    static QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
        int* exitCode, int timeoutMs = 60000)
    {
        // Stores an exit code that cannot pass for success when the program did not end by itself:
        // -100 if it never started or was killed at the time limit, -101 if it crashed.
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            // Gives the killed process time to end, so that the output it left can still be
            // collected below.
            p.waitForFinished(5000);
            *exitCode = -100;
        } else {
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
        }
        return p.readAll();
    }

    // The client, playing its part with the application-running lock.
    static std::unique_ptr<QProcess> startClient(const QProcessEnvironment& env)
    {
        // Returns only once the peer reports that it holds the lock; an updater started earlier
        // could find no client and go straight to the setup. A null result means the peer failed,
        // so callers check it. Closing the peer's input later makes it end and release the lock.
        auto client = std::make_unique<QProcess>();
        client->setProcessEnvironment(env);
        client->start(QStringLiteral(LOCK_PEER_BIN), { "lock", QString::fromStdString(utils::appMutexName()) });
        if (!client->waitForReadyRead(10000) || !client->readAll().contains("locked"))
            return nullptr;
        return client;
    }

private slots:
    void waitsForTheClientThenRunsTheSetupAndRelaunches()
    {
        Scene scene;
        auto client = startClient(scene.env);
        QVERIFY(client);

        QProcess updater;
        updater.setProcessEnvironment(scene.env);
        updater.setProcessChannelMode(QProcess::MergedChannels);
        updater.start(QStringLiteral(UPDATER_BIN), scene.handOver());
        QVERIFY(updater.waitForStarted());
        // Shows that the updater has reached its wait, so the two seconds that follow are spent
        // waiting and not starting up.
        QTRY_VERIFY_WITH_TIMEOUT(scene.logFile().contains("waiting for application to shutdown"), 10000);
        // Waits for what must not happen while the client runs: two attempts.
        QTest::qWait(2000);
        QVERIFY(!QFileInfo::exists(scene.setupRecord));
        QCOMPARE(updater.state(), QProcess::Running);

        client->closeWriteChannel();
        QVERIFY(client->waitForFinished(10000));
        // Taken after the peer has ended, so a little later than the real release. The check below
        // asks for 900 ms instead of the full second to leave room for that gap. Both clocks count
        // from the epoch, which makes the shell's time comparable.
        const qint64 released = QDateTime::currentMSecsSinceEpoch();

        QVERIFY(updater.waitForFinished(30000));
        const QByteArray out = updater.readAll();
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 0);

        const QStringList setupRun = readLines(scene.setupRecord);
        // Item 0 is the start time; the rest must be exactly the one argument.
        QCOMPARE(setupRun.mid(1), QStringList { "/silent" });
        // The client's last files may still be closing: a second's grace.
        QVERIFY2(setupRun.value(0).toLongLong() >= released + 900, qPrintable(setupRun.value(0)));
        // Polled, because the relaunched script runs on its own and may write its record after the
        // updater has ended.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(scene.relaunchRecord), scene.clientArgs(), 10000);

        const QByteArray log = scene.logFile();
        // Started is reached inside the engine's constructor, before the program listens.
        QVERIFY2(log.contains("updater status") && log.contains("updateStatus=6"), log.constData());
        // handOver() puts the unmasked link on the updater's command line, so the token could show
        // up in the log as well as in the output.
        QVERIFY(!log.contains(token.toUtf8()));
        QVERIFY(!out.contains(token.toUtf8()));
    }

    void setupOutcomes_data()
    {
        QTest::addColumn<QString>("setupKind");
        QTest::addColumn<int>("setupExit");
        // Separate from relaunched, because a setup that runs and exits with 1 must not be
        // followed by a relaunch.
        QTest::addColumn<bool>("setupRuns");
        QTest::addColumn<bool>("relaunched");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("setup succeeds") << "good" << 0 << true << true << QByteArray("setup finished correctly");
        QTest::newRow("setup fails") << "good" << 1 << true << false
                                     << QByteArray("setup process did not finish correctly");
        QTest::newRow("setup swapped") << "tampered" << 0 << false << false << QByteArray("setup file refused");
        QTest::newRow("setup writable by others") << "open" << 0 << false << false << QByteArray("setup file refused");
        QTest::newRow("setup behind a symlink") << "symlink" << 0 << false << false << QByteArray("setup file refused");
        QTest::newRow("setup missing") << "missing" << 0 << false << false << QByteArray("setup file refused");
        QTest::newRow("no digest handed over") << "nodigest" << 0 << false << false << QByteArray("setup file refused");
        QTest::newRow("setup cannot start")
            << "notaprogram" << 0 << false << false << QByteArray("setup process could not be started");
    }
    // The client has already ended; what the updater does with the setup it finds.
    void setupOutcomes()
    {
        QFETCH(QString, setupKind);
        QFETCH(int, setupExit);
        QFETCH(bool, setupRuns);
        QFETCH(bool, relaunched);
        QFETCH(QByteArray, message);

        Scene scene;
        scene.env.insert("SETUP_EXIT", QString::number(setupExit));
        // The last number is the time in ms the relaunched client gets to take the link. The fake
        // client never takes it, so a short wait keeps the successful row quick.
        scene.env.insert("OSTREL_UPDATER_WAIT", "3,100,100,1000");
        QStringList args = scene.handOver();
        if (setupKind == "tampered") {
            // Still a script that would run, but the arguments carry the digest of the original
            // bytes.
            QVERIFY(writeFile(scene.setup, fakeSetup + "touch /tmp/owned\n", ownerRw));
        } else if (setupKind == "open") {
            // The bytes still match the digest, so the refusal can only come from the permissions.
            QVERIFY(QFile::setPermissions(
                scene.setup, ownerRw | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        } else if (setupKind == "symlink") {
            // The link leads to the genuine setup, whose digest is right, so it is the symlink
            // itself that must be refused.
            QVERIFY(QFile::rename(scene.setup, scene.setup + ".real"));
            QVERIFY(QFile::link(scene.setup + ".real", scene.setup));
        } else if (setupKind == "missing") {
            QVERIFY(QFile::remove(scene.setup));
        } else if (setupKind == "nodigest") {
            // Item 2 is the "--sha256" argument.
            args.removeAt(2);
        } else if (setupKind == "notaprogram") {
            // The digest of this text is handed over too, so the file passes the check and the
            // failure comes from trying to start it.
            const QByteArray text = "no interpreter line, no machine code\n";
            QVERIFY(writeFile(scene.setup, text, ownerRw));
            args[2] = "--sha256=" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
        }

        // The link the client handed over is gone however the update ends:
        // this relaunched client does not read it, and the updater removes it.
        QVERIFY(scene.writeLinkFile());

        int exitCode = 0;
        const QByteArray out = run(QStringLiteral(UPDATER_QUICK_BIN), args, scene.env, &exitCode);
        // The updater ends with 0 even when the setup is refused or fails. The message and the
        // records, not the exit code, tell the rows apart.
        QCOMPARE(exitCode, 0);
        QVERIFY2(out.contains(message), out.constData());
        QCOMPARE(QFileInfo::exists(scene.setupRecord), setupRuns);
        QVERIFY(!QFileInfo::exists(scene.linkFile()));
        if (relaunched)
            QTRY_COMPARE_WITH_TIMEOUT(readLines(scene.relaunchRecord), scene.clientArgs(), 10000);
        else
            QVERIFY(!QFileInfo::exists(scene.relaunchRecord));
        if (setupExit != 0)
            QVERIFY2(out.contains("exitCode=1"), out.constData());
    }

    // Another file is renamed over the setup while the updater hashes it:
    // what runs is what was hashed, never the file that now has its name.
    void setupSwappedWhileHashedRunsTheCheckedBytes()
    {
        Scene scene;
        scene.env.insert("OSTREL_UPDATER_WAIT", "3,100,100");
        // The shell stops reading at "exit"; the hole behind it makes the hash take a while.
        QVERIFY(writeFile(scene.setup, "#!/bin/sh\necho checked > \"$SETUP_RECORD\"\nexit 0\n", ownerRw));
        QVERIFY(QFile::resize(scene.setup, 128 * 1024 * 1024));
        // Hashed after the resize, since the zeros of the hole are part of what the updater
        // hashes.
        QFile checked(scene.setup);
        QVERIFY(checked.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QVERIFY(hash.addData(&checked));
        const QString swap = scene.setup + ".swap";
        // This one is executable, so an updater that started the setup by its name could run it,
        // and the record would say "swapped".
        QVERIFY(writeFile(swap, "#!/bin/sh\necho swapped > \"$SETUP_RECORD\"\nexit 0\n", ownerRwx));
        QStringList args = scene.handOver();
        args[2] = "--sha256=" + hash.result().toHex();

        QProcess updater;
        updater.setProcessEnvironment(scene.env);
        updater.setProcessChannelMode(QProcess::MergedChannels);
        updater.start(QStringLiteral(UPDATER_QUICK_BIN), args);
        QVERIFY(updater.waitForStarted());
        // The swap comes once the updater has the setup open, that is while it hashes.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(updater.processId());
        // Looks through the process's open descriptors for one whose link target is the setup's
        // path. A descriptor may be closed between the listing and readlink(), which then returns
        // -1 and is passed over.
        auto hasSetupOpen = [&] {
            // QDir::System is needed because descriptors of pipes and sockets look like broken
            // links, which QDir lists only with that flag.
            for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[4096];
                // readlink() does not terminate the text with a zero, so the length has to be
                // passed on.
                const ssize_t n = ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target);
                if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == scene.setup)
                    return true;
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        // The short sleep keeps the poll fine enough to hit the time in which 128 MiB are being
        // hashed. A setup record ends the loop as well, since the moment for the swap has then
        // passed.
        while (!hasSetupOpen() && !QFileInfo::exists(scene.setupRecord) && waited.elapsed() < 30000)
            QThread::usleep(200);
        QVERIFY2(!QFileInfo::exists(scene.setupRecord), "the setup ran before the updater was seen hashing it");
        // QFile::rename() refuses a target that exists; the system call replaces it in one step.
        // The updater's open descriptor goes on referring to the old file, which no longer has a
        // name.
        QCOMPARE(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(scene.setup).constData()), 0);

        QVERIFY(updater.waitForFinished(60000));
        const QByteArray out = updater.readAll();
        QVERIFY2(out.contains("setup finished correctly"), out.constData());
        QCOMPARE(readLines(scene.setupRecord), QStringList { "checked" });
    }

    // The setup program the project builds, run by the updater: the installed
    // folder becomes the new version's, files of the old one included.
    void standInSetupReplacesTheInstalledFiles()
    {
        Scene scene;
        scene.env.insert("OSTREL_UPDATER_WAIT", "3,100,100");
        const QString installed = scene.user.path() + "/home/.local/lib/ostrel";
        // Packs a payload whose "ostrel" file contains just the version text, so reading the
        // installed file tells which setup ran last. The extra file may lie in "eula", which is
        // created beforehand.
        auto makeSetup = [&](const QString& out, const QString& version, const QString& extra) {
            const QString payload = scene.user.path() + "/payload-" + version;
            QDir().mkpath(payload + "/eula");
            writeFile(payload + "/ostrel", version.toUtf8(), ownerRwx);
            writeFile(payload + "/" + extra, "x", ownerRw);
            QProcess make;
            make.start("bash",
                { QStringLiteral(MAKE_SETUP_SCRIPT), out, payload + "/ostrel", payload + "/eula",
                    payload + "/" + extra });
            return make.waitForFinished(30000) && make.exitCode() == 0;
        };
        const QString first = scene.user.path() + "/setup-v1";
        QVERIFY(makeSetup(first, "v1", "only-in-v1"));
        // Overwrites the scene's fake setup, so the updater will be given a really built one.
        QVERIFY(makeSetup(scene.setup, "v2", "eula/en.html"));
        // Restores the rights the scene gives its setup, whatever the build script chose; a setup
        // that others can write to would be refused.
        QVERIFY(QFile::setPermissions(scene.setup, ownerRw));

        QProcess setup;
        setup.setProcessEnvironment(scene.env);
        setup.start(first, QStringList());
        QVERIFY(setup.waitForFinished(30000));
        QCOMPARE(setup.exitCode(), 2); // asked without a terminal to answer: nothing happens
        QVERIFY(!QFileInfo::exists(installed));
        setup.start(first, { "/silent" });
        QVERIFY(setup.waitForFinished(30000));
        QCOMPARE(setup.exitCode(), 0);
        QVERIFY(QFileInfo::exists(installed + "/only-in-v1"));

        // The scene's digest belongs to the fake setup, so the built file is hashed and its digest
        // handed over instead.
        QFile built(scene.setup);
        QVERIFY(built.open(QIODevice::ReadOnly));
        QStringList args = scene.handOver();
        args[2] = "--sha256=" + QCryptographicHash::hash(built.readAll(), QCryptographicHash::Sha256).toHex();
        int exitCode = -1;
        const QByteArray out = run(QStringLiteral(UPDATER_QUICK_BIN), args, scene.env, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(out.contains("setup finished correctly"), out.constData());
        QCOMPARE(readLines(installed + "/ostrel"), QStringList { "v2" });
        QVERIFY(QFileInfo::exists(installed + "/eula/en.html"));
        // Shows that the folder was replaced and not just written over: v2 has no such file, so a
        // plain copy would have left it there.
        QVERIFY(!QFileInfo::exists(installed + "/only-in-v1"));
        QTRY_COMPARE_WITH_TIMEOUT(readLines(scene.relaunchRecord), scene.clientArgs(), 10000);
    }

    // The link waits on disk only for the client that is started to take it:
    // a relaunch that fails, a client that dies first, or an older build that
    // refuses "--handoverurl" (and then does not start at all) must not leave
    // the token lying there.
    void launchLinkAfterTheRelaunch_data()
    {
        QTest::addColumn<QString>("client");
        // The real client needs time to start, hence 30 s. The two that start but never take the
        // link get 1 s, as the updater may have to sit that out.
        QTest::addColumn<int>("waitMs"); // for the relaunched client to take the link
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("the real client takes it") << "real" << 30000 << QByteArray("setup finished correctly");
        QTest::newRow("the client cannot be started")
            << "missing" << 30000 << QByteArray("relaunching the application failed");
        QTest::newRow("an older build refuses the flag")
            << "older" << 1000 << QByteArray("the relaunched application did not take the launch link");
        QTest::newRow("the client dies before it reads it")
            << "dies" << 1000 << QByteArray("the relaunched application did not take the launch link");
    }
    void launchLinkAfterTheRelaunch()
    {
        QFETCH(QString, client);
        QFETCH(int, waitMs);
        QFETCH(QByteArray, message);
        Scene scene;
        scene.env.insert("OSTREL_UPDATER_WAIT", QStringLiteral("3,100,100,%1").arg(waitMs));
        if (client == "real") {
            // Set before handOverWithLink() is called below, which copies the path into the
            // arguments.
            scene.relaunch = QStringLiteral(OSTREL_AUTOQUIT_BIN);
        } else if (client == "missing") {
            scene.relaunch = scene.user.path() + "/gone/ostrel";
        } else if (client == "older") {
            // What a parser that does not know the option does.
            QVERIFY(writeFile(scene.relaunch,
                "#!/bin/sh\nfor a; do [ \"$a\" = --handoverurl ] && { echo \"Unknown option 'handoverurl'.\" >&2; "
                "exit 1; }; done\nexit 0\n",
                ownerRwx));
        } else {
            // The shell kills itself at once. Unlike the "missing" row the start itself succeeds,
            // so the updater has to notice that the link was not taken.
            QVERIFY(writeFile(scene.relaunch, "#!/bin/sh\nkill -9 $$\n", ownerRwx));
        }
        QVERIFY(scene.writeLinkFile());

        int exitCode = -1;
        const QByteArray out = run(QStringLiteral(UPDATER_QUICK_BIN), scene.handOverWithLink(), scene.env, &exitCode);
        QCOMPARE(exitCode, 0);
        // The setup succeeds in each row; the rows differ only in what happens after it.
        QVERIFY2(out.contains("setup finished correctly") && out.contains(message), out.constData());
        QVERIFY(!QFileInfo::exists(scene.linkFile()));
        QVERIFY(!out.contains(token.toUtf8()));
        // The other rows start no real client, so there is no client log to look at.
        if (client != "real")
            return;
        // The link reached the client, and its log masks the token.
        QByteArray log;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // try, which leaves the finished log in the variable. The client goes on running after the
        // updater ends, so its log takes a while.
        QTRY_VERIFY_WITH_TIMEOUT(!(log = scene.clientLog()).isEmpty(), 60000);
        QVERIFY2(log.contains("got url string from command line"), log.constData());
        QVERIFY2(log.contains("url=https://svc.test/join?roomid=7&token=..."), log.constData());
        QVERIFY(!log.contains(token.toUtf8()));
    }

    // An updater killed while it waits for the client leaves the link behind;
    // the next start of the client deletes it unread.
    void linkLeftByAKilledUpdaterIsDeletedAtTheNextStart()
    {
        Scene scene;
        auto client = startClient(scene.env);
        QVERIFY(client);
        QVERIFY(scene.writeLinkFile());
        QProcess updater;
        updater.setProcessEnvironment(scene.env);
        updater.setProcessChannelMode(QProcess::MergedChannels);
        updater.start(QStringLiteral(UPDATER_BIN), scene.handOverWithLink());
        QVERIFY(updater.waitForStarted());
        // The kill must hit the updater while it waits. The peer still holds the lock, so the
        // setup cannot have started.
        QTRY_VERIFY_WITH_TIMEOUT(scene.logFile().contains("waiting for application to shutdown"), 10000);
        updater.kill();
        QVERIFY(updater.waitForFinished(10000));
        // Ends the peer, so the lock is free before the real client starts.
        client->closeWriteChannel();
        QVERIFY(client->waitForFinished(10000));
        // Without this check the later one would prove nothing, since the link could have gone
        // before the next start.
        QVERIFY(QFileInfo::exists(scene.linkFile()));

        QProcess next;
        next.setProcessEnvironment(scene.env);
        next.setProcessChannelMode(QProcess::MergedChannels);
        // No "--handoverurl" here: this client is an ordinary start that was not told to take a
        // link.
        next.start(QStringLiteral(OSTREL_AUTOQUIT_BIN), { "--verbose" });
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(scene.linkFile()));
        const QByteArray log = scene.clientLog();
        QVERIFY2(log.contains("removed a launch link no client took"), log.constData());
        QVERIFY(!log.contains("got url string from command line"));
    }

    // The writer refuses an update folder that is a symlink; so does every
    // client start, handed a link or not: it neither takes nor deletes what
    // lies behind it.
    void symlinkedUpdateFolderIsLeftAlone_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("started to take the link") << true;
        QTest::newRow("started by the user") << false;
    }
    void symlinkedUpdateFolderIsLeftAlone()
    {
        QFETCH(bool, handedOver);
        Scene scene;
        const QString elsewhere = scene.user.path() + "/elsewhere";
        // The real folder moves away and a symlink takes its place, so the usual path still leads
        // to the link file. A client that simply followed it would find the link.
        QVERIFY(QDir().rename(scene.updateFolder(), elsewhere));
        QVERIFY(QFile::link(elsewhere, scene.updateFolder()));
        QVERIFY(writeFile(elsewhere + "/launch-link", launchLink.toUtf8(), ownerRw));

        QProcess next;
        next.setProcessEnvironment(scene.env);
        next.setProcessChannelMode(QProcess::MergedChannels);
        next.start(QStringLiteral(OSTREL_AUTOQUIT_BIN),
            handedOver ? QStringList { "--verbose", "--handoverurl" } : QStringList { "--verbose" });
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(QFileInfo::exists(elsewhere + "/launch-link"));
        const QByteArray log = scene.clientLog();
        // An empty log would pass the negative check that follows.
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains("got url string from command line"), log.constData());
        // Asked to take the link, the client reports a refusal; on an ordinary start it reports
        // that its clean-up left the link alone.
        QVERIFY2(
            log.contains(handedOver ? "handed-over launch link refused" : "launch link left alone"), log.constData());
    }

    void timeoutWhileTheClientStays()
    {
        Scene scene;
        scene.env.insert("OSTREL_UPDATER_WAIT", "3,100,100");
        auto client = startClient(scene.env);
        QVERIFY(client);
        int exitCode = -1;
        const QByteArray out = run(QStringLiteral(UPDATER_QUICK_BIN), scene.handOver(), scene.env, &exitCode);
        // Giving up is an orderly end for the updater, so this is 0 too, and the output shows the
        // timeout.
        QCOMPARE(exitCode, 0);
        QVERIFY2(out.contains("timeout while waiting for the application to terminate"), out.constData());
        QVERIFY(out.contains("updateStatus=4"));
        QVERIFY(!QFileInfo::exists(scene.setupRecord));
        QVERIFY(!QFileInfo::exists(scene.relaunchRecord));
        // Reached only when the checks above pass. After a failed one the test returns early, and
        // the QProcess destructor kills the peer.
        client->closeWriteChannel();
        client->waitForFinished(10000);
    }

    // "--debugupdater" comes whenever the client itself is debugged; without a
    // debugger on the updater it must not stop the program.
    void noupdateAloneEndsAtOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("noupdate") << QStringList { "--noupdate" };
        QTest::newRow("noupdate, debugger asked for") << QStringList { "--debugupdater", "--noupdate" };
    }
    void noupdateAloneEndsAtOnce()
    {
        QFETCH(QStringList, args);
        Scene scene;
        int exitCode = -1;
        // If the updater stopped to wait for a debugger, run() would kill it after these 20 s and
        // the exit code would be -100.
        const QByteArray out = run(QStringLiteral(UPDATER_BIN), args, scene.env, &exitCode, 20000);
        QCOMPARE(exitCode, 0);
        QVERIFY2(out.contains("updater status") && out.contains("updateStatus=3"), out.constData());
    }

    // The shipped values: about two minutes of attempts, then the program ends.
    void shippedTimeout()
    {
        // Runs only if the variable is set to something, as the test takes about two minutes.
        if (qEnvironmentVariableIsEmpty("OSTREL_RUN_SHIPPED_TIMEOUT"))
            QSKIP("real-time run (ctest label slow)");
        Scene scene;
        auto client = startClient(scene.env);
        QVERIFY(client);
        QElapsedTimer waited;
        waited.start();
        int exitCode = -1;
        // The limit is raised to four minutes because the default of one minute would kill the
        // updater in the middle of its attempts.
        const QByteArray out = run(QStringLiteral(UPDATER_BIN), scene.handOver(), scene.env, &exitCode, 240000);
        QCOMPARE(exitCode, 0);
        // Five seconds short of two minutes, to allow for some inaccuracy in the waits.
        QVERIFY2(waited.elapsed() >= 115000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(out.contains("timeout while waiting for the application to terminate"));
        QVERIFY(!QFileInfo::exists(scene.setupRecord));
        client->closeWriteChannel();
        client->waitForFinished(10000);
    }
};

// The tests need an event loop for QProcess and the polling macros but no windows, so they run
// without a display.
QTEST_GUILESS_MAIN(TestUpdaterProgram)
#include "test_updater_program.moc"
