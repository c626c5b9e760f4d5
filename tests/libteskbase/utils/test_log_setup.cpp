/*
 * Tests the outer parts of logging: the log file, the console, the bridge for Qt messages, the
 * warning box and the record of a fatal message. A capture hook joins the global logger once,
 * copies the records that reach it, and is emptied before each test, so a test sees only what it
 * caused itself. Functions that take a target logger still report their own failures to the global
 * one, which is why the tests look at both.
 */
#include "flog/flog.h"
#include "platform/console.h"
#include "platform/message_box.h"
#include "utils/build_info.h"
#include "utils/console.h"
#include "utils/identifiers.h"
#include "utils/log_outputs.h"
#include "utils/paths.h"
#include "utils/qt_message_bridge.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

namespace {

// A copy of the parts of a record the tests compare, so they can be read after the output call has
// returned.
struct captured {
    int level;
    std::string function;
    std::string message;
    std::map<std::string, std::string> fields;
};

// Sees every record of the global logger from the moment it is added.
class capture_hook : public flog::output_hook {
public:
    capture_hook()
        : output_hook("capture", 0)
    {
    }
    void output(const flog::record& rec) override
    {
        captured c { rec.level(), rec.function(), rec.message(), {} };
        // Fields go into a map by name: if a record carries the same name twice, the last value
        // stays.
        for (const auto& f : rec.fields())
            c.fields[f.name()] = f.value();
        records.push_back(c);
    }
    std::vector<captured> records;
    // Returns the first record whose whole message is equal, or nullptr. The pointer leads into
    // the records vector, so it must not be used after the list is cleared or another record
    // arrives.
    const captured* find(const std::string& message) const
    {
        for (const auto& r : records)
            if (r.message == message)
                return &r;
        return nullptr;
    }
};

// Plays the platform console: it answers from preset flags and notes each action in order. Asking
// for the console window is not noted, so a run that stops at that question leaves the list empty.
// The reopen results are indexed by the stream's number, 0 to 2.
struct fake_console : platform::Console {
    bool has = false, attach = false, alloc = false;
    bool reopenOk[3] = { true, true, true };
    QStringList calls;
    bool hasConsoleWindow() override { return has; }
    bool attachParent() override
    {
        calls << "attach";
        return attach;
    }
    void freeConsole() override { calls << "free"; }
    bool allocConsole() override
    {
        calls << "alloc";
        return alloc;
    }
    bool reopen(Stream s) override
    {
        // Noted before the result is known, so a failing reopen shows up in the list too.
        calls << QString("reopen%1").arg(int(s));
        return reopenOk[int(s)];
    }
};

} // namespace

class TestLogSetup : public QObject {
    Q_OBJECT

    capture_hook* capture = nullptr;

    // Hands over the records so far and starts a new list. The clear is needed because a
    // moved-from vector is not guaranteed to be empty.
    std::vector<captured> takeRecords()
    {
        auto r = std::move(capture->records);
        capture->records.clear();
        return r;
    }

private slots:
    void initTestCase()
    {
        // Some tests expect debug records, such as the one for an already present console, and a
        // higher threshold would hide them from the hook.
        flog::global_logger.setLevel(flog::level::debug);
        auto hook = std::make_unique<capture_hook>();
        // The plain pointer has to be taken before the move; afterwards the logger owns the hook
        // and this pointer only looks at it.
        capture = hook.get();
        flog::global_logger.addHook(std::move(hook));
    }
    // Qt Test runs this before every test function and again before every data row.
    void init() { capture->records.clear(); }

    void logFileName()
    {
        const QString name = utils::logFileName();
        // The channel suffix is optional; after it come eight digits, four digits and the launch
        // id, whose alphabet has no 8.
        QVERIFY2(QRegularExpression(R"(^ostrel(-\w+)?-\d{8}-\d{4}-[a-z0-79]{20}\.log$)").match(name).hasMatch(),
            qPrintable(name));
        QVERIFY(name.startsWith(utils::appNameWithChannel() + "-"));
        QVERIFY(name.endsWith(QString::fromStdString(utils::launchId()) + ".log"));
    }

    void fileHookFailures()
    {
        // Running as root in CI: provoke the failures with a file where a
        // folder is expected, not with permissions.
        QTemporaryDir dir;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        QFile blocker(dir.path() + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The data home is now a plain file, and no folder can be made below a file, not even by
        // root.
        qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
        flog::logger target;
        utils::createAndAddFileOutputHook(&target);
        // Two loggers are in play: the hook would have been added to the local target, while the
        // error about it goes to the global logger and so to the capture hook.
        QVERIFY(target.findHook("fileout") == nullptr);
        const captured* rec = capture->find("Failed to create logs directory");
        QVERIFY(rec);
        QCOMPARE(rec->level, int(flog::level::error));
        QCOMPARE(rec->function, std::string("utils::createAndAddFileOutputHook"));
        QCOMPARE(QString::fromStdString(rec->fields.at("directory")), utils::appDataPath("logs"));

        // The log file's own name taken by a folder: the hook cannot open it.
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        for (int attempt = 0; attempt < 2 && !target.findHook("fileout"); ++attempt) {
            capture->records.clear();
            const QString path = utils::appDataPath("logs") + "/" + utils::logFileName();
            // This creates the logs folder as well as a folder under the log file's exact name, so
            // the first failure cannot come up again and only the opening can fail.
            QVERIFY(QDir().mkpath(path));
            utils::createAndAddFileOutputHook(&target);
            if (const captured* r = capture->find("Failed to add FileOutputHook")) {
                QCOMPARE(QString::fromStdString(r->fields.at("filepath")), path);
                break;
            }
            // the minute turned between naming and opening: try once more
        }
        QVERIFY(capture->find("Failed to add FileOutputHook"));
        QVERIFY(target.findHook("fileout") == nullptr);
        qputenv("XDG_DATA_HOME", savedData);

        utils::createAndAddFileOutputHook(nullptr); // nothing, no crash
    }

    void fileHookIsAddedAndWrites()
    {
        flog::logger target;
        utils::createAndAddFileOutputHook(&target);
        QVERIFY(target.findHook("fileout"));
        // Success is silent: nothing may reach the global logger.
        QVERIFY(capture->records.empty());
        target.info(__FILE__, __LINE__, "main") << "hello file";
        const QStringList logs = QDir(utils::appDataPath("logs")).entryList({ "*.log" });
        // A count of one needs a data folder without earlier logs; the failure test works below
        // its own temporary folder and adds none here.
        QCOMPARE(logs.size(), 1);
        QFile f(utils::appDataPath("logs") + "/" + logs.first());
        // The target logger is still alive here, so the line must reach the file without waiting
        // for the logger to be destroyed.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("hello file"));
    }

    // The first three columns preset the fake console, create is the argument of the call, and
    // failingReopen names the stream that fails, with -1 for none. The last two columns are the
    // expected calls and log messages, both in order.
    void attachOrCreateConsole_data()
    {
        QTest::addColumn<bool>("has");
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("alloc");
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("failingReopen");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("messages");
        // After a successful attach or alloc all three streams are reopened, in this order.
        const QStringList reopens { "reopen0", "reopen1", "reopen2" };
        // All the flags promise success, yet no call may be made: the check for an existing
        // console comes first.
        QTest::newRow("already has a console") << true << true << true << true << -1 << QStringList {}
                                               << QStringList { "exiting early as application already has a console" };
        QTest::newRow("create") << false << false << true << true << -1 << QStringList { "free", "alloc" } + reopens
                                << QStringList {};
        // Attaching would work here, but it must not be tried: with create set, the path is free
        // and then alloc, and a failed alloc ends it before any reopen.
        QTest::newRow("create fails silently")
            << false << true << false << true << -1 << QStringList { "free", "alloc" } << QStringList {};
        QTest::newRow("attach") << false << true << false << false << -1 << QStringList { "attach" } + reopens
                                << QStringList {};
        QTest::newRow("no parent console: silent")
            << false << false << true << false << -1 << QStringList { "attach" } << QStringList {};
        // One stream that fails does not stop the others: all three reopen calls are still
        // expected, and just one message.
        QTest::newRow("stdin reopen fails")
            << false << true << false << false << 0 << QStringList { "attach" } + reopens
            << QStringList { "failed to reopen console CONIN" };
        QTest::newRow("stdout reopen fails")
            << false << true << false << false << 1 << QStringList { "attach" } + reopens
            << QStringList { "failed to reopen console CONOUT (for stdout)" };
        QTest::newRow("stderr reopen fails")
            << false << true << false << false << 2 << QStringList { "attach" } + reopens
            << QStringList { "failed to reopen console CONOUT (for stderr)" };
    }
    void attachOrCreateConsole()
    {
        QFETCH(bool, has);
        QFETCH(bool, attach);
        QFETCH(bool, alloc);
        QFETCH(bool, create);
        QFETCH(int, failingReopen);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, messages);
        fake_console console;
        console.has = has;
        console.attach = attach;
        console.alloc = alloc;
        if (failingReopen >= 0)
            console.reopenOk[failingReopen] = false;
        // The fake is a local object, so it has to be taken out again right after the call, before
        // a failing check can leave the function and destroy it.
        platform::Console::setCurrent(&console);
        utils::attachOrCreateConsole(create);
        platform::Console::setCurrent(nullptr);

        QCOMPARE(console.calls, calls);
        QStringList logged;
        for (const auto& r : takeRecords()) {
            QCOMPARE(r.function, std::string("utils::attachOrCreateConsole"));
            // The note about an existing console is a debug record, while a failed reopen is a
            // warning. Rows that expect silence never enter this loop.
            QCOMPARE(r.level, has ? int(flog::level::debug) : int(flog::level::warning));
            logged << QString::fromStdString(r.message);
        }
        QCOMPARE(logged, messages);
    }

    void qtMessagesBecomeRecords()
    {
        utils::installQtMessageHandler();
        QLoggingCategory category("test.cat");
        qCWarning(category) << "careful";
        // The plain macros name no category, so their records must carry Qt's own name for that
        // case, "default".
        qCritical("bad %d", 7);
        qInfo("note");
        qDebug("detail");
        // A null handler brings back Qt's default one, so later Qt output no longer ends up in the
        // records.
        qInstallMessageHandler(nullptr);

        const auto records = takeRecords();
        QCOMPARE(records.size(), size_t(4));
        QCOMPARE(records[0].level, int(flog::level::warning));
        QCOMPARE(records[0].message, std::string("careful"));
        QCOMPARE(records[0].fields.at("category"), std::string("test.cat"));
        QCOMPARE(records[1].level, int(flog::level::error));
        QCOMPARE(records[1].message, std::string("bad 7"));
        QCOMPARE(records[1].fields.at("category"), std::string("default"));
        QCOMPARE(records[2].level, int(flog::level::info));
        QCOMPARE(records[3].level, int(flog::level::debug));

        // 99 is no Qt message type; an unknown type has to map to debug.
        QCOMPARE(utils::levelForQtMessage(static_cast<QtMsgType>(99)), int(flog::level::debug));

        // The context's file, line and function reach the record; a missing
        // category prints as "nullptr".
        QMessageLogContext context("src/x.cpp", 12, "void ns::A::f(int)", nullptr);
        // The bridge is called directly, with no handler installed. The function field must come
        // out as "ns::A::f", with the return type and the parameter list cut from the signature.
        qtMessageBridge(QtWarningMsg, context, QString::fromUtf8("ä"));
        // A default context has no function name, which the record shows as "unknown".
        QMessageLogContext empty;
        qtMessageBridge(QtInfoMsg, empty, "no context");
        const auto bridged = takeRecords();
        QCOMPARE(bridged.size(), size_t(2));
        QCOMPARE(bridged[0].function, std::string("ns::A::f"));
        QCOMPARE(bridged[0].message, std::string("ä"));
        QCOMPARE(bridged[0].fields.at("category"), std::string("nullptr"));
        QCOMPARE(bridged[1].function, std::string("unknown"));
    }

    void qmlWarningArrivesWithItsCategory()
    {
        utils::installQtMessageHandler();
        {
            // The inner scope destroys the engine while the handler is still installed, so
            // messages from its teardown take the bridge as well.
            QQmlEngine engine;
            QQmlComponent component(&engine);
            // The binding reads a name that does not exist. The item is still created and only
            // evaluating the binding gives a warning, so a missing item would mean a different
            // failure.
            component.setData("import QtQuick 2.15\nItem { width: undefinedName + 1 }", QUrl("qrc:/broken.qml"));
            std::unique_ptr<QObject> item(component.create());
            QVERIFY(item);
        }
        qInstallMessageHandler(nullptr);
        const auto records = takeRecords();
        // Searched by text, not by position, since the engine may log other messages too.
        auto it = std::find_if(records.begin(), records.end(),
            [](const captured& r) { return r.message.find("undefinedName") != std::string::npos; });
        QVERIFY(it != records.end());
        QCOMPARE(it->level, int(flog::level::warning));
        // Qt 5.15 reports binding errors under its default category
        QCOMPARE(it->fields.count("category"), size_t(1));
        QVERIFY(!it->fields.at("category").empty());
    }

    // A box must never wait for a user nobody can be: offscreen, or a
    // display that does not answer, only gets the stderr line.
    void messageBoxNeverBlocksHeadless()
    {
        const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM"), savedDisplay = qgetenv("DISPLAY");
        QVERIFY(!platform::displayUsable()); // offscreen
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("DISPLAY", ":4711");
        QVERIFY(!platform::displayUsable()); // nothing listens there
        qputenv("QT_QPA_PLATFORM", savedPlatform);
        // An unset variable and an empty one are different states: qgetenv returns a null array
        // for the first, and writing that back would leave DISPLAY set but empty.
        if (savedDisplay.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", savedDisplay);

        // The platform is back to its saved value here, so the box must return by itself; the
        // limit only has to tell that from waiting for a click.
        QElapsedTimer timer;
        timer.start();
        platform::showWarningBox("Title", "Text");
        QVERIFY(timer.elapsed() < 5000);

        QTemporaryDir dir;
        // While this variable is set, a box becomes a line in the named file: title, tab, text,
        // newline. The second call has to append, as both lines are expected.
        qputenv("OSTREL_TEST_MSGBOX_FILE", (dir.path() + "/boxes").toUtf8());
        platform::showWarningBox("Fehler", QString::fromUtf8("läuft"));
        platform::showWarningBox("Error", "second");
        qunsetenv("OSTREL_TEST_MSGBOX_FILE");
        QFile boxes(dir.path() + "/boxes");
        QVERIFY(boxes.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(boxes.readAll()), QString::fromUtf8("Fehler\tläuft\nError\tsecond\n"));
    }

    // qFatal in a child: its CRIT record reaches the file even after a flood,
    // then the process aborts.
    void fatalMessageLogsThenAborts()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/child.log";
        QProcess child;
        child.start(QT_FATAL_CHILD, { path });
        QVERIFY(child.waitForFinished(30000));
        // An abort ends the child by a signal, which QProcess reports as a crash and not as a
        // normal exit with a code.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() > 4);
        // The file ends with a newline, so the split leaves an empty last piece and the last real
        // line is the one before it. Being last shows that nothing was logged after the fatal
        // record.
        const QByteArray last = lines.at(lines.size() - 2);
        QVERIFY2(last.startsWith("CRIT[") && last.contains(" fatal from child 42 "), last.constData());
        QVERIFY(last.contains("category=default"));
        // The file was already read to its end, so this shows that nothing has been appended
        // since.
        QVERIFY(f.readAll().isEmpty());
        bool flood = false;
        // The child logs 600 filler lines and then a critical message, which the flood guard must
        // swallow. The fatal record comes later still and gets through, so it has to bypass the
        // guard; the flood notice proves that the guard was active.
        for (const auto& l : lines) {
            QVERIFY(!l.contains("dropped by the flood guard"));
            flood = flood || l.contains("logger detected a flood");
        }
        QVERIFY(flood);
    }
};

QTEST_MAIN(TestLogSetup)
#include "test_log_setup.moc"
