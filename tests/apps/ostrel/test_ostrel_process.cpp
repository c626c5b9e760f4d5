#include "ostrel_process.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QRegularExpression kLogLine(
    R"(^(DEBU|INFO|WARN|ERRO|CRIT|ALER)\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]( .*)? func=\S+)");

// Every line is a log line, and its fields start at column 82 unless the
// text before them is longer.
void checkLineFormat(const QList<QByteArray>& lines)
{
    for (const QByteArray& l : lines) {
        QVERIFY2(kLogLine.match(QString::fromUtf8(l)).hasMatch(), l.constData());
        const int func = l.indexOf(" func=") + 1;
        if (func < 81)
            QFAIL(l.constData());
        if (func > 81)
            QVERIFY2(l.at(func - 2) != ' ', l.constData()); // one space only after a long message
    }
}

QList<QByteArray> logLinesOf(const QByteArray& stream)
{
    QList<QByteArray> lines;
    for (const QByteArray& l : stream.split('\n')) {
        if (kLogLine.match(QString::fromUtf8(l)).hasMatch())
            lines << l;
    }
    return lines;
}

} // namespace

class TestOstrelProcess : public QObject {
    Q_OBJECT

private slots:
    void helpAndVersion()
    {
        OstrelProcess help(OSTREL_BIN);
        help.run({ "--help" });
        QVERIFY(help.finished());
        QCOMPARE(help.exitCode(), 0);
        for (const char* text : { "--url <url>", "web launch url", "--autoaccepteula <autoaccepteula>",
                 "enable verbose logs (debug level)", "--nosystemproxy", "--version" })
            QVERIFY2(help.out().contains(text), text);

        OstrelProcess version(OSTREL_BIN);
        version.run({ "--version" });
        QCOMPARE(version.exitCode(), 0);
        QVERIFY(QRegularExpression(R"(^ostrel(-\w+)? 3\.\d+$)", QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(version.out()))
                    .hasMatch());

        // no display and no platform chosen: the texts still come
        OstrelProcess headless(OSTREL_BIN);
        headless.environment().remove("QT_QPA_PLATFORM");
        headless.run({ "--help" });
        QCOMPARE(headless.exitStatus(), QProcess::NormalExit);
        QCOMPARE(headless.exitCode(), 0);
        QVERIFY(headless.out().contains("--url <url>"));
    }

    void parserErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("unknown option") << QStringList { "--bogus" } << QByteArray("Unknown option 'bogus'");
        QTest::newRow("autoaccepteula needs a value")
            << QStringList { "--autoaccepteula" } << QByteArray("Missing value after '--autoaccepteula'");
        QTest::newRow("url needs a value") << QStringList { "--url" } << QByteArray("Missing value after '--url'");
        QTest::newRow("flag with a value") << QStringList { "--nostdout=1" } << QByteArray("Unexpected value after");
    }
    void parserErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, error);
        OstrelProcess p(OSTREL_BIN);
        p.run(args);
        QVERIFY(p.finished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(p.err().contains(error), p.err().constData());
        // the launch was logged before the parser refused the arguments
        QVERIFY(OstrelProcess::indexOf(p.logLines(), "program arguments") > 0);
    }

    void earlySwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("envValue");
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<bool>("stdoutLogs");
        QTest::newRow("default") << QStringList {} << QString() << QString() << true;
        QTest::newRow("--nostdout") << QStringList { "--nostdout" } << QString() << QString() << false;
        QTest::newRow("env 1") << QStringList {} << "1" << QString() << false;
        QTest::newRow("env oN") << QStringList {} << "oN" << QString() << false;
        QTest::newRow("env yes does not count") << QStringList {} << "yes" << QString() << true;
        QTest::newRow("argv[0] counts too") << QStringList {} << QString() << "--nostdout" << false;
    }
    void earlySwitches()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, envValue);
        QFETCH(QString, argv0);
        QFETCH(bool, stdoutLogs);
        OstrelProcess p(OSTREL_BIN);
        if (!envValue.isNull())
            p.environment().insert("ZEDIVA_NO_STDOUT", envValue);
        if (!argv0.isEmpty())
            p.setProgramName(argv0);
        p.run(args + QStringList { "--version" });
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.out().contains("launched application"), stdoutLogs);
        // the file always has everything
        QVERIFY(OstrelProcess::indexOf(p.logLines(), "launched application") == 4);
        QVERIFY(OstrelProcess::indexOf(p.logLines(), "program arguments") == 5);
    }

    void argumentsAreMasked()
    {
        OstrelProcess p(OSTREL_BIN);
        p.run({ "--url=https://h/?roomid=1&token=abcSECRET&x=1", "tokenhex=ffSECRET", "--bogus" });
        QCOMPARE(p.exitCode(), 1);
        const QList<QByteArray> lines = p.logLines();
        const int i = OstrelProcess::indexOf(lines, "program arguments");
        QVERIFY(i > 0);
        QVERIFY2(lines[i].endsWith(" func=printArgs list=" + QByteArray(OSTREL_BIN)
                     + ",--url=https://h/?roomid=1&token=...,tokenhex=...,--bogus"),
            lines[i].constData());
        QVERIFY(!p.out().contains("SECRET"));
        for (const QByteArray& l : lines)
            QVERIFY2(!l.contains("SECRET"), l.constData());
    }

    // What every local user reads as the client's command line while it
    // starts: its first write to standard output ("launched application",
    // before the application object) meets a pipe that is already full and
    // holds the client there, so the command line is read at a point of our
    // choosing rather than by a race.
    void tokenLeavesTheCommandLineFirst()
    {
        OstrelProcess p(OSTREL_BIN);
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const QByteArray filler(4096, 'x');
        while (::write(fds[1], filler.constData(), size_t(filler.size())) > 0) { }
        ::fcntl(fds[1], F_SETFL, 0);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        QByteArrayList args { OSTREL_BIN, "--noupdate", "--url",
            "https://svc.example/?roomid=room-7&token=tokSECRETvalue" };
        QByteArrayList env;
        for (const QString& entry : p.environment().toStringList())
            env << entry.toLocal8Bit();
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, OSTREL_BIN, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        QCOMPARE(spawned, 0);

        // Blocked in write(1, ...): the kernel names the call and its descriptor.
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
        QByteArray call;
        QElapsedTimer clock;
        clock.start();
        while (!call.startsWith("1 0x1 ") && clock.elapsed() < 30000) {
            QThread::msleep(5);
            if (syscall.open(QIODevice::ReadOnly)) {
                call = syscall.readAll();
                syscall.close();
            }
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray shown = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(fds[0]);

        const QByteArray readable = QByteArray(shown).replace('\0', ' ');
        QVERIFY2(call.startsWith("1 0x1 "), call.constData());
        QVERIFY2(shown.contains("roomid=room-7&token=..."), readable.constData());
        QVERIFY2(!shown.contains("SECRET"), readable.constData());
    }

    // A quit through the window: the close is refused and turned into the
    // application's shutdown; the loop's 0 becomes the exit code.
    void normalQuit()
    {
        OstrelProcess p(OSTREL_AUTOQUIT_BIN);
        p.run({ "--verbose", "--url", "https://svc.example/?roomid=7&token=tokSECRETvalue" });
        QVERIFY(p.finished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.messageBoxes().isEmpty());

        const QList<QByteArray> lines = p.logLines();
        checkLineFormat(lines);
        const int first = OstrelProcess::indexOf(lines, "client shutdown initiated");
        QVERIFY(first > 0);
        QVERIFY(lines[first].endsWith("already_quitting=0"));
        const int second = OstrelProcess::indexOf(lines.mid(first + 1), "client shutdown initiated") + first + 1;
        QVERIFY(second > first);
        QVERIFY(lines[second].endsWith("already_quitting=1"));
        const int again = OstrelProcess::indexOf(lines, "already trying to shutdown");
        const int graceful = OstrelProcess::indexOf(lines, "application gracefully shutdown");
        const int destroying = OstrelProcess::indexOf(lines, "destroying app");
        const int leaving = OstrelProcess::indexOf(lines, "about to leave main()");
        QVERIFY(second < again && again < graceful);
        QVERIFY(graceful < destroying && destroying < leaving);
        QVERIFY(lines[graceful].endsWith("retVal=0"));
        QVERIFY(lines[leaving].endsWith("func=main retVal=0"));
        QCOMPARE(leaving, lines.size() - 1);

        const int url = OstrelProcess::indexOf(lines, "got url string from command line");
        QVERIFY(url > 0);
        QVERIFY2(lines[url].endsWith("url=https://svc.example/?roomid=7&token=tokS..."), lines[url].constData());
        for (const QByteArray& l : lines)
            QVERIFY2(!l.contains("SECRET"), l.constData());

        // stdout carries the same lines as the file, minus the file's banner
        // and the records that went to stderr
        const QList<QByteArray> console = logLinesOf(p.out()) + logLinesOf(p.err());
        QCOMPARE(console.size(), lines.size() - 4);
    }

    // Without any way to make an OpenGL context (the offscreen platform, no
    // display, no renderer chosen) the window still comes up and quits in
    // order, drawn by the software renderer, and the log's record of the
    // choice says so and why.
    void withoutOpenGlTheSoftwareRendererDraws()
    {
        OstrelProcess p(OSTREL_AUTOQUIT_BIN);
        p.environment().remove("QT_QUICK_BACKEND");
        p.environment().remove("QMLSCENE_DEVICE");
        p.environment().insert("QT_QPA_PLATFORM", "offscreen");
        p.run({ "--url", "https://svc.example/?roomid=7&token=tok" });
        QVERIFY(p.finished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.err().constData());
        const QList<QByteArray> lines = p.logLines();
        const int fallback = OstrelProcess::indexOf(lines, "scene renderer chosen");
        QVERIFY(fallback > 0);
        QVERIFY2(lines[fallback].contains("renderer=software reason=no OpenGL"), lines[fallback].constData());
        QVERIFY2(lines[fallback].contains("platform=offscreen"), lines[fallback].constData());
        QVERIFY(OstrelProcess::indexOf(lines, "application gracefully shutdown") > fallback);
    }

    void corruptedMainQml()
    {
        OstrelProcess p(OSTREL_BROKEN_QML_BIN);
        p.run({});
        QVERIFY(p.finished());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 254);

        const QList<QByteArray> boxes = p.messageBoxes();
        QCOMPARE(boxes.size(), 1);
        const QList<QByteArray> parts = boxes.first().split('\t');
        QCOMPARE(parts.size(), 2);
        // the catalog decides the words; without one the ids show
        QVERIFY(parts[0] == "tr_error" || parts[0] == "Error");
        QVERIFY(parts[1] == "tr_app_corrupted" || parts[1].startsWith("The application seems to be corrupted"));
        QVERIFY(p.err().contains(parts[0] + ": " + parts[1]));

        const QList<QByteArray> lines = p.logLines();
        const int error = OstrelProcess::indexOf(lines, "runtime error in main");
        QVERIFY(error > 0);
        QVERIFY(lines[error].startsWith("ERRO"));
        QVERIFY(lines[error].endsWith(
            "runtime error=The application seems to be corrupted. Please try reinstalling the application."));
        QVERIFY(lines.last().endsWith("func=main retVal=-2"));
    }

    // Root in CI: a file where the data folder should be makes the logs
    // folder impossible; the client reports it and goes on without a file.
    void logFolderCannotBeCreated()
    {
        OstrelProcess p(OSTREL_BIN);
        QFile blocker(p.root() + "/data-is-a-file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        p.environment().insert("XDG_DATA_HOME", blocker.fileName());
        p.run({ "--version" });
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> err = logLinesOf(p.err());
        const int i = OstrelProcess::indexOf(err, "Failed to create logs directory");
        QVERIFY2(i >= 0, p.err().constData());
        QVERIFY(err[i].startsWith("ERRO"));
        QVERIFY(err[i].contains("func=utils::createAndAddFileOutputHook directory=" + blocker.fileName().toUtf8()));
        QVERIFY(p.out().contains("launched application"));
    }

    // Linked into the program, OpenCV's video input and the libraries behind
    // it cost every start over half a second, and its core alone brings
    // threading and linear-algebra libraries: OpenCV stays in the module that
    // the first camera loads.
    void videoInputStaysOutOfTheProgram()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), { QStringLiteral(OSTREL_BIN) });
        QVERIFY(ldd.waitForFinished(60000));
        QCOMPARE(ldd.exitCode(), 0);
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt5Core"), libraries.constData());
        QVERIFY2(!libraries.contains("libopencv_"), libraries.constData());
    }
};

QTEST_GUILESS_MAIN(TestOstrelProcess)
#include "test_ostrel_process.moc"
