/*
 * Runs the update engine from the manifest request to the hand-over, with local servers on the
 * other side and probe processes where memory, disk room or command lines are under test. A
 * typical test publishes a manifest into the folder the HTTPS server serves, runs an engine to an
 * end state with check(), then compares its status, progress, log records, the server's counts and
 * the file in the update folder. The tests share that folder, so init() empties it and starts a
 * log capture before each test function and data row. main() can narrow the run to the one test
 * that needs --noupdate.
 */
#include "log_capture.h"
#include "sanitized_build.h"
#include "update_server.h"
#include "updater/update_manifest.h"
#include "updater/updater.h"
#include "utils/build_info.h"
#include "utils/masking.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// An engine whose status a test can drive, as the real check would.
class ScriptedUpdater : public Updater {
public:
    using Updater::setStatus;
    using Updater::Updater;
};

// Set by main() before the tests run. With the switch among the process arguments an engine
// reports NoUpdateAvailable at once, so the other tests could not work in such a process.
bool noUpdateOnCommandLine = false;

// PKI_DIR has to be defined by the build as a string literal. The tests expect the CA, the
// server's certificate and key, and a second pair signed by a different CA in this folder.
const QString pki = QStringLiteral(PKI_DIR);
// Kept apart from the link so that tests can search output and command lines for the token alone.
// It must not turn up there by chance, or the checks for its absence would fail for the wrong
// reason.
const QString token = QStringLiteral("S3CRETT0KEN");
// Built from token during static initialisation, which follows the order of definition within one
// source file, so token has to stay above it.
const QString launchLink = QStringLiteral("https://svc.test/join?roomid=7&token=") + token;

// toHex() gives lower-case digits. This matters because the engine compares digests by exact text,
// as the upper-case row of checkAndDownload shows.
QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Deterministic, not compressible by accident, big enough for several chunks.
QByteArray setupBytes(int size)
{
    // The bytes may start uninitialised because the loop below writes each of them before the
    // array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed must not be 0: shifting and xoring zero gives zero, and all bytes would be equal. A
    // fixed seed gives the same content in each run and makes a shorter setup a prefix of a longer
    // one.
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low 8 bits of the 32-bit state. The first round turns 2463534242 into
        // 723471715, which is 0x2B1F4D63, so the first byte is 0x63.
        bytes[i] = char(x);
    }
    return bytes;
}

// Gives false when the file cannot be opened or takes fewer bytes than given. It does not create
// missing folders, so the caller has to make them first, as publish() does.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A missing or unreadable file gives an empty array, the same as an empty file. Polling tests rely
// on this: they can read a record again and again before another process has written it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The states in which check() stops waiting. UpdateReady counts as an end because the engine then
// goes no further until doUpdate() is called, and Started is left out because it can only follow
// that call.
bool ends(Updater::UpdateStatus s)
{
    return s == Updater::UpdateReady || s == Updater::Failed || s == Updater::NoUpdateAvailable;
}

// One manifest item for this build's system and environment.
QByteArray item(const QString& version, const QString& url, const QString& extra = QString())
{
    // The extra text is one or more raw JSON members without a leading comma, which is added here.
    // The multi-argument arg() fills all places in one pass, so a percent sign in an inserted
    // value is not read as a place marker. Nothing is escaped: a quote or backslash in a version
    // or url would break the JSON.
    return QStringLiteral(R"({"os":"%1","env":"%2","version":"%3","download_url":"%4"%5})")
        .arg(QString::fromStdString(utils::osName()), QString::fromStdString(utils::environment()), version, url,
            extra.isEmpty() ? QString() : QLatin1Char(',') + extra)
        .toUtf8();
}

// Puts a comma before each item but the first: items a and b give {"versions":[a,b]}, and an empty
// list gives {"versions":[]}. The items go in unchecked, which lets tests pass in placeholders to
// be replaced later.
QByteArray manifest(const QList<QByteArray>& items)
{
    QByteArray list;
    for (const QByteArray& i : items)
        list += (list.isEmpty() ? "" : ",") + i;
    return "{\"versions\":[" + list + "]}";
}

} // namespace

// Holds what lasts for the whole run: the served folder, the server and the setup's bytes. The
// server is started once in initTestCase() and its counts are not reset between tests, so a test
// that reads them uses a path of its own or compares with a count taken beforehand.
class TestUpdater : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Declared after root_ and so destroyed before it: the served folder stays in place for as
    // long as the server exists.
    UpdateServer server_;
    // 300 * 1024 = 307200 bytes. The rows that announce a correct size in downloadProgress and
    // downloadNeedsTheRoomFirst spell out 307200, so a change here has to be made there too.
    const QByteArray setup_ = setupBytes(300 * 1024);

    // The outcome of check(). The engine is kept alive so that its status, version and setup file
    // can still be read. Each report holds the signal's arguments in order: version at 0, status
    // at 1, progress at 2.
    struct Run {
        std::unique_ptr<Updater> engine;
        QList<QList<QVariant>> reports;
    };

    // A client engine for a manifest on the test server, run to its end. A
    // stalled transfer gives up after a second instead of the shipped half minute.
    std::unique_ptr<Run> check(const QString& manifestPath, Updater::WaitTimings timings = quickTimings())
    {
        // Does not judge the outcome itself: it hands back the engine in whatever state it
        // reached, and the caller compares the status. Even after a timeout it returns a usable
        // Run.
        auto run = std::make_unique<Run>();
        run->engine = std::make_unique<Updater>(QUrl(server_.url(manifestPath)), Updater::Role::Client, timings);
        // Recording starts after the constructor has returned, so the reports hold what the engine
        // emits while the event loop runs below.
        QSignalSpy spy(run->engine.get(), &Updater::updateInfoChanged);
        Updater* engine = run->engine.get();
        // On failure the QTRY macro leaves the enclosing function with a plain return, which does
        // not compile in a function that returns a value. The lambda gives it a void function to
        // leave. On a timeout the failure is recorded and check() goes on.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ends(engine->status()), 30000); }();
        for (const auto& args : spy)
            run->reports << args;
        // The reports were copied out because the spy ends with this function. Anything the engine
        // emits later, during doUpdate() for example, is not added.
        return run;
    }

    // Read from default-constructed timings, so the tests follow a change of the shipped value.
    // requestDeadlines also uses it to recognise the row that sets a shorter limit.
    static int shippedLimitMs() { return Updater::WaitTimings().downloadLimitMs; }

    // Starts from the shipped values and shortens the silence limit alone. The deadlines and the
    // overall limit stay as shipped unless a test sets them on top, as requestDeadlines does.
    static Updater::WaitTimings quickTimings()
    {
        Updater::WaitTimings timings;
        timings.transferTimeoutMs = 1000;
        return timings;
    }

    // Writes the file under the served folder and creates its subfolders if needed; an existing
    // file of that name is overwritten. Returns the name on success and an empty string on
    // failure, which is why callers test isEmpty().
    QString publish(const QString& name, const QByteArray& content)
    {
        const QString path = root_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return writeFile(path, content) ? name : QString();
    }

    // The member alone, without a comma, in the form that item() expects for its extra text. It
    // fits setup.bin and no other content, so a test that serves something else must build its
    // own.
    QString digestMember() const
    {
        return QStringLiteral(R"("sha256":"%1")").arg(QString::fromLatin1(sha256Hex(setup_)));
    }
    // A manifest offering setup.bin, with its digest, as the next build.
    bool publishNewerSetup(const QString& name)
    {
        // The url is relative and the engine resolves it against the manifest's address, so a
        // manifest published at the top of the served folder finds setup.bin beside it.
        return !publish(name, manifest({ item(newerVersion(), "setup.bin", digestMember()) })).isEmpty();
    }

    // The client-side probe process checks this manifest on the test server.
    QProcessEnvironment probeEnvironment(const QString& manifestPath) const
    {
        // Starts from this process's environment so that the probe arrives at the same update
        // folder, where the tests look for its files afterwards. A test that wants another folder
        // overrides XDG_CACHE_HOME.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OSTREL_PROBE_MANIFEST", server_.url(manifestPath));
        env.insert("OSTREL_PROBE_CA", pki + "/ca.crt");
        return env;
    }

    // Repeats the engine's own naming: the product's prefix and the version offered. With a
    // running build of 100 the file is ostrel-setup-3.101. A change of the name in the engine has
    // to be followed here, or the checks that no file was left would look in the wrong place.
    QString setupPath() const
    {
        return Updater::updateFolder() + QStringLiteral("/ostrel-setup-3.%1").arg(utils::buildNumber() + 1);
    }
    // One build above the running one, 3.101 for build 100. The build number is what makes it
    // newer, since the major number plays no part in the comparison, as versionOrder shows.
    QString newerVersion() const { return QStringLiteral("3.%1").arg(utils::buildNumber() + 1); }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores each argument as a QVariant by its registered type, so the status has
        // to be known to the meta-type system before the first spy is made.
        qRegisterMetaType<Updater::UpdateStatus>();
        QVERIFY(root_.isValid());
        QVERIFY(writeFile(root_.filePath("setup.bin"), setup_));
        QVERIFY(server_.start(root_.path(), pki + "/server.crt", pki + "/server.key"));
        // The engine trusts what the process trusts; the test CA joins it here.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The test CA is added to the system's, not put in their place, and the change holds for
        // the whole process. The CA behind the wrong-ca certificate is left out, which
        // untrustedServerFails depends on.
        config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(pki + "/ca.crt"));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void init()
    {
        // A new capture for each test function and data row. Checks for an exact count, such as
        // one record per row in overlongManifestStops, would otherwise add up over the rows.
        log_ = &LogCapture::start();
        // Takes away a plain file or a symlink left at the folder's place, and does nothing to a
        // real folder. It has to come before the recursive removal, which would otherwise go
        // through a symlink and empty the folder it points to.
        QFile::remove(Updater::updateFolder());
        QDir(Updater::updateFolder()).removeRecursively();
    }

    void versionParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("build");
        QTest::newRow("major.build") << "3.5487" << 3 << 5487;
        QTest::newRow("major only") << "7" << 7 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        // Each part keeps its low 16 bits: 70000 - 65536 = 4464.
        QTest::newRow("low 16 bits") << "70000.1" << 4464 << 1;
        // -1 is accepted as a number and wraps to 65535 in 16 unsigned bits, unlike text that is
        // no number, which gives 0 in the next row.
        QTest::newRow("negative") << "-1.2" << 65535 << 2;
        QTest::newRow("not numbers") << "a.b" << 0 << 0;
        QTest::newRow("third part ignored") << "1.2.3" << 1 << 2;
        QTest::newRow("empty first part") << ".5" << 0 << 5;
    }
    void versionParsing()
    {
        QFETCH(QString, text);
        QFETCH(int, major);
        QFETCH(int, build);
        const UpdateVersion v = UpdateVersion::parse(text);
        QCOMPARE(int(v.major()), major);
        QCOMPARE(int(v.build()), build);
        // The text is put together from the two parsed numbers and is not the input echoed back:
        // "7" comes out as "7.0", an empty string as "0.0" and "1.2.3" as "1.2".
        QCOMPARE(v.text(), QStringLiteral("%1.%2").arg(major).arg(build));
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("greaterOrEqual");
        // 600 against 500 decides, although major 2 is below 9.
        QTest::newRow("major ignored, build greater") << "2.600"
                                                      << "9.500" << true;
        QTest::newRow("major ignored, build smaller") << "4.0"
                                                      << "3.1" << false;
        // The builds are compared as whole numbers, 10 against 5487. Reading the versions as
        // decimals or by major number first would give the opposite answer.
        QTest::newRow("4.10 older than 3.5487") << "4.10"
                                                << "3.5487" << false;
        QTest::newRow("equal") << "3.7"
                               << "3.7" << true;
        // As a signed 16-bit number 65535 would be -1 and lose against 1, so this row fails if the
        // comparison turns signed.
        QTest::newRow("unsigned builds") << "0.65535"
                                         << "0.1" << true;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, greaterOrEqual);
        QCOMPARE(UpdateVersion::parse(a) >= UpdateVersion::parse(b), greaterOrEqual);
    }

    // Running build 3.100, environment "production", system "linux".
    void manifestSelection_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chosen"); // empty: nothing
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("notes");

        // Unlike item(), it takes the system and environment as arguments, so the rows do not
        // depend on the machine that runs them. Its extra text must bring its own leading comma.
        auto it = [](const char* os, const char* env, const char* version, const char* url, const char* extra = "") {
            return QStringLiteral(R"({"os":"%1","env":"%2","version":"%3","download_url":"%4"%5})")
                .arg(os, env, version, url, extra)
                .toUtf8();
        };
        // Resolved against the manifest's address in manifestSelection(): the last path segment
        // and the query are dropped, so "setup" next to /m/version.info?version=3.100 becomes
        // /m/setup.
        QTest::newRow("newer build, relative url")
            << manifest({ it("linux", "production", "3.101", "setup", R"(,"sha256":"ab12","size":1234)") }) << "3.100"
            << "3.101"
            << "https://up.test/m/setup"
            << "ab12" << qint64(1234) << "selected";
        QTest::newRow("absolute url kept")
            << manifest({ it("linux", "production", "3.101", "https://cdn.test/x/s") }) << "3.100"
            << "3.101"
            << "https://cdn.test/x/s"
            << "" << qint64(0) << "selected";
        // The two items for other systems carry the greater build 300. If "win" or "Linux" were
        // taken for "linux", one of them would win over 101 and the row would fail.
        QTest::newRow("os compared exactly") << manifest({ it("win", "production", "3.300", "a"),
            it("Linux", "production", "3.300", "b"), it("linux", "production", "3.101", "c") })
                                             << "3.100"
                                             << "3.101"
                                             << "https://up.test/m/c"
                                             << "" << qint64(0) << "os,os,selected";
        QTest::newRow("environment compared exactly")
            << manifest({ it("linux", "Production", "3.300", "a"), it("linux", "production", "3.101", "b") }) << "3.100"
            << "3.101"
            << "https://up.test/m/b"
            << "" << qint64(0) << "env,selected";
        // Four broken items: not an object, no system, a version given as a number, and a null
        // url. They leave no note behind, so the list of notes holds just the one for the complete
        // item at the end.
        QTest::newRow("incomplete items skipped silently")
            << QByteArray(R"({"versions":[42,{"env":"production","version":"3.300","download_url":"a"},
                {"os":"linux","env":"production","version":3300,"download_url":"a"},
                {"os":"linux","env":"production","version":"3.300","download_url":null},)")
                + it("linux", "production", "3.101", "b") + "]}"
            << "3.100"
            << "3.101"
            << "https://up.test/m/b"
            << "" << qint64(0) << "selected";
        // With 100 running, build 100 is not newer and 99 is older, so both are noted as "current"
        // in spite of their greater major numbers. Build 600 is taken although its major number 2
        // is below the running 3.
        QTest::newRow("build numbers only") << manifest({ it("linux", "production", "9.100", "a"),
            it("linux", "production", "4.99", "b"), it("linux", "production", "2.600", "c") })
                                            << "3.100"
                                            << "2.600"
                                            << "https://up.test/m/c"
                                            << "" << qint64(0) << "current,current,selected";
        // Both have build 200. The second does not exceed the one already chosen, so it is noted
        // as "found" and the first stays.
        QTest::newRow("first of equal builds wins")
            << manifest({ it("linux", "production", "3.200", "a"), it("linux", "production", "4.200", "b") }) << "3.100"
            << "3.200"
            << "https://up.test/m/a"
            << "" << qint64(0) << "selected,found";
        // The choice moves from 150 to 300 and then stays, since 200 is smaller. "selected" is
        // noted each time the choice moves, so the last such note belongs to the winner.
        QTest::newRow("greatest build wins") << manifest({ it("linux", "production", "3.150", "a"),
            it("linux", "production", "3.300", "b"), it("linux", "production", "3.200", "c") })
                                             << "3.100"
                                             << "3.300"
                                             << "https://up.test/m/b"
                                             << "" << qint64(0) << "selected,selected,found";
        // The running version is build 0 as well, and 0 is not greater than 0.
        QTest::newRow("build 0 never chosen") << manifest({ it("linux", "production", "3.0", "a") }) << "0.0"
                                              << ""
                                              << ""
                                              << "" << qint64(0) << "current";
        // Valid JSON without a list is not a parse error, which manifestSelection() checks for
        // each row; it just offers nothing.
        QTest::newRow("no versions") << QByteArray("{}") << "3.100"
                                     << ""
                                     << ""
                                     << "" << qint64(0) << "";
        // A size that is not a usable number becomes 0, the same value as for a manifest without
        // one. The item itself is still chosen.
        QTest::newRow("size as text") << manifest({ it("linux", "production", "3.101", "a", R"(,"size":"1234")") })
                                      << "3.100"
                                      << "3.101"
                                      << "https://up.test/m/a"
                                      << "" << qint64(0) << "selected";
        QTest::newRow("size not integral")
            << manifest({ it("linux", "production", "3.101", "a", R"(,"size":12.5)") }) << "3.100"
            << "3.101"
            << "https://up.test/m/a"
            << "" << qint64(0) << "selected";
        // 3000000000 is above 2147483647, the greatest signed 32-bit value. It is dropped to 0
        // instead of wrapping to a negative size.
        QTest::newRow("size above 32 bits")
            << manifest({ it("linux", "production", "3.101", "a", R"(,"size":3000000000)") }) << "3.100"
            << "3.101"
            << "https://up.test/m/a"
            << "" << qint64(0) << "selected";
    }
    void manifestSelection()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, current);
        QFETCH(QString, chosen);
        QFETCH(QString, url);
        QFETCH(QString, sha256);
        QFETCH(qint64, size);
        QFETCH(QString, notes);

        const ManifestChoice choice = chooseUpdate(json, QUrl("https://up.test/m/version.info?version=3.100"),
            QStringLiteral("linux"), QStringLiteral("production"), UpdateVersion::parse(current));
        QVERIFY2(choice.parseError.isEmpty(), qPrintable(choice.parseError));
        QCOMPARE(choice.found(), !chosen.isEmpty());
        // The other fields are compared just when something was chosen; for the rows without a
        // choice the notes below are what is left to check.
        if (choice.found()) {
            QCOMPARE(choice.version.text(), chosen);
            QCOMPARE(choice.downloadUrl.toString(), url);
            QCOMPARE(choice.sha256, sha256);
            QCOMPARE(choice.size, size);
        }
        // Indexed with the numeric value of the note's kind, so the order here must match the
        // order of the kinds in ManifestNote. A kind added or moved there needs the same change in
        // this table.
        static const char* const names[] = { "os", "env", "current", "found", "selected" };
        QStringList seen;
        for (const ManifestNote& n : choice.notes)
            seen << QLatin1String(names[n.kind]);
        QCOMPARE(seen.join(QLatin1Char(',')), notes);
    }

    void notJsonIsRefused()
    {
        // Cut off in the middle of the list. Unlike the "no versions" row this has to set
        // parseError, which lets the engine tell a damaged manifest from one that offers nothing:
        // the first ends in Failed, the second in NoUpdateAvailable.
        const ManifestChoice choice = chooseUpdate("{\"versions\": [", QUrl("https://up.test/version.info"),
            QStringLiteral("linux"), QStringLiteral("production"), UpdateVersion());
        QVERIFY(!choice.parseError.isEmpty());
        QVERIFY(!choice.found());
    }

    // The engine against the HTTPS server: from the manifest request to the
    // checked file, or to the failure and no file left behind.
    void checkAndDownload_data()
    {
        QTest::addColumn<QString>("manifestPath");
        QTest::addColumn<QByteArray>("manifest"); // %SHA% = the setup's digest, %PORT% = the server's port
        QTest::addColumn<int>("status");
        // The engine's progress at the end. In these rows it is 100 once the download has been
        // started, even when that fails, and 0 when the run ended before, for instance on a bad
        // manifest.
        QTest::addColumn<double>("progress");
        QTest::addColumn<QByteArray>("message"); // a record the run must have written

        // A placeholder, not the digest itself: checkAndDownload() fills it in together with the
        // port and the newer version.
        const QByteArray digest = R"("sha256":"%SHA%")";
        QTest::newRow("verified download") << "good.json" << manifest({ item("%NEW%", "setup.bin", digest) })
                                           << int(Updater::UpdateReady) << 100.0 << QByteArray("download finished");
        QTest::newRow("absolute download url")
            << "absolute.json" << manifest({ item("%NEW%", "https://127.0.0.1:%PORT%/setup.bin", digest) })
            << int(Updater::UpdateReady) << 100.0 << QByteArray("download finished");
        // The whole file arrives and is then refused, so the failure comes after the transfer. No
        // trace of the file may stay in the update folder.
        QTest::newRow("wrong digest") << "wrong.json" << manifest({ item("%NEW%", "setup.bin", R"("sha256":"00ff")") })
                                      << int(Updater::Failed) << 100.0
                                      << QByteArray("sha256 signature of downloaded file is invalid");
        QTest::newRow("upper-case digest")
            << "upper.json" << manifest({ item("%NEW%", "setup.bin", R"("sha256":"%SHAUPPER%")") })
            << int(Updater::Failed) << 100.0 << QByteArray("sha256 signature of downloaded file is invalid");
        // A missing digest is treated like a wrong one: the download is refused, not accepted
        // unchecked.
        QTest::newRow("no digest") << "nodigest.json" << manifest({ item("%NEW%", "setup.bin") })
                                   << int(Updater::Failed) << 100.0
                                   << QByteArray("sha256 signature of downloaded file is invalid");
        // The first path segment tells the test server how to behave, here to close the connection
        // before the body is complete. The same scheme serves /stall/, /silent/, /redirect/ and
        // the others below.
        QTest::newRow("server closes mid-body")
            << "close.json" << manifest({ item("%NEW%", "/close/setup.bin", digest) }) << int(Updater::Failed) << 100.0
            << QByteArray("download failed");
        QTest::newRow("setup not found") << "setup404.json" << manifest({ item("%NEW%", "/404/setup.bin", digest) })
                                         << int(Updater::Failed) << 100.0 << QByteArray("download failed with error");
        // The silence limit of one second from quickTimings() ends this transfer; with the shipped
        // value the row would take half a minute.
        QTest::newRow("stalled after 10 bytes")
            << "stall.json" << manifest({ item("%NEW%", "/stall/setup.bin", digest) }) << int(Updater::Failed) << 100.0
            << QByteArray("download failed with error");
        QTest::newRow("download never answered")
            << "silent.json" << manifest({ item("%NEW%", "/silent/setup.bin", digest) }) << int(Updater::Failed)
            << 100.0 << QByteArray("download failed with error");
        // The empty manifest means that nothing is published, since the server answers nothing for
        // this path.
        QTest::newRow("manifest never answered") << "silent/version.json" << QByteArray() << int(Updater::Failed) << 0.0
                                                 << QByteArray("update GET of manifest failed");
        QTest::newRow("redirected manifest")
            << "redirect/moved.json" << manifest({ item("%NEW%", "setup.bin", digest) }) << int(Updater::UpdateReady)
            << 100.0 << QByteArray("download finished");
        QTest::newRow("redirected download")
            << "redirect.json" << manifest({ item("%NEW%", "/redirect/setup.bin", digest) })
            << int(Updater::UpdateReady) << 100.0 << QByteArray("download finished");
        QTest::newRow("redirect loop") << "loop.json" << manifest({ item("%NEW%", "/loop/setup.bin", digest) })
                                       << int(Updater::Failed) << 100.0 << QByteArray("too many redirects");
        // The first request goes out over HTTPS and the refusal comes with the redirect, when the
        // download has already been started, hence 100. In the next row the url itself is refused
        // before the download, hence 0.
        QTest::newRow("redirect to plain http")
            << "tohttp.json" << manifest({ item("%NEW%", "/tohttp/setup.bin", digest) }) << int(Updater::Failed)
            << 100.0 << QByteArray("redirect refused: it is not https");
        QTest::newRow("plain http download")
            << "http.json" << manifest({ item("%NEW%", "http://192.0.2.1/setup.bin", digest) }) << int(Updater::Failed)
            << 0.0 << QByteArray("download url refused: it is not https");
        QTest::newRow("manifest not found") << "404/missing.json" << QByteArray() << int(Updater::Failed) << 0.0
                                            << QByteArray("update GET of manifest failed");
        QTest::newRow("manifest not json") << "bad.json" << QByteArray("{\"versions\": [") << int(Updater::Failed)
                                           << 0.0 << QByteArray("failed to parse json update manifest");
        // Build 0 is not greater than any running build, so this row holds for whatever build the
        // tests are made from.
        QTest::newRow("nothing newer") << "old.json" << manifest({ item("3.0", "setup.bin", digest) })
                                       << int(Updater::NoUpdateAvailable) << 0.0
                                       << QByteArray("update skip item: current version is greater or equal");
    }
    void checkAndDownload()
    {
        QFETCH(QString, manifestPath);
        QFETCH(QByteArray, manifest);
        QFETCH(int, status);
        QFETCH(double, progress);
        QFETCH(QByteArray, message);

        if (!manifest.isEmpty()) {
            // The order of the replacements does not matter: %SHA% is not found inside %SHAUPPER%
            // because its closing percent sign does not match there.
            manifest.replace("%SHA%", sha256Hex(setup_))
                .replace("%SHAUPPER%", sha256Hex(setup_).toUpper())
                .replace("%PORT%", QByteArray::number(server_.port()))
                .replace("%NEW%", newerVersion().toUtf8());
            // A redirect's body is its own; the manifest waits at the target.
            const QString target = manifestPath.startsWith("redirect/") ? manifestPath.mid(9) : manifestPath;
            QVERIFY(!publish(target, manifest).isEmpty());
        }
        auto run = check(manifestPath);
        QCOMPARE(int(run->engine->status()), status);
        QCOMPARE(run->engine->progress(), progress);
        // Ties the result to its cause, since several rows end in the same status and progress. On
        // failure the whole captured log is printed.
        QVERIFY2(log_->count(message.toStdString()) > 0, qPrintable(log_->messages(flog::level::debug).join("|")));
        if (status == Updater::UpdateReady) {
            QCOMPARE(run->engine->version(), newerVersion());
            QCOMPARE(run->engine->setupFile(), setupPath());
            QCOMPARE(readFile(setupPath()), setup_);
            // Nobody else may read or swap it, and nothing runs it before the updater's check.
            const QFile::Permissions open = QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(setupPath()).permissions() & open, QFile::Permissions());
            // The owner's execute bit is left out of the mask here: on a folder it is the right to
            // enter it, without which the engine could not reach its own file.
            QCOMPARE(
                QFileInfo(Updater::updateFolder()).permissions() & (open & ~QFile::ExeOwner), QFile::Permissions());
        } else {
            QVERIFY(!QFileInfo::exists(setupPath()));
        }
    }

    // Progress rises, never passes 100, and without any size stays at 0 until the end.
    void downloadProgress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("intermediate");
        QTest::newRow("length from the reply") << "/slow/setup.bin"
                                               << "" << true;
        // The reply carries no length, so the 307200 bytes named in the manifest are the one
        // measure for the progress.
        QTest::newRow("no length, size from the manifest") << "/nolength/setup.bin"
                                                           << "307200" << true;
        QTest::newRow("no size known") << "/nolength/setup.bin"
                                       << "" << false;
    }
    void downloadProgress()
    {
        QFETCH(QString, url);
        QFETCH(QString, size);
        QFETCH(bool, intermediate);
        const QString extra = digestMember() + (size.isEmpty() ? QString() : QStringLiteral(",\"size\":%1").arg(size));
        // A manifest of its own for each row. The tag becomes part of a url, so its spaces are
        // replaced.
        const QString path = QStringLiteral("progress-%1.json").arg(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(!publish(path, manifest({ item(newerVersion(), url, extra) })).isEmpty());
        auto run = check(path);
        QCOMPARE(run->engine->status(), Updater::UpdateReady);

        QList<double> downloading;
        for (const auto& r : run->reports) {
            if (r.at(1).value<Updater::UpdateStatus>() == Updater::Downloading)
                downloading << r.at(2).toDouble();
        }
        QVERIFY(!downloading.isEmpty());
        // Equal neighbours are allowed; a step back is not.
        for (int i = 1; i < downloading.size(); ++i)
            QVERIFY2(downloading.at(i) >= downloading.at(i - 1), qPrintable(QString::number(downloading.at(i))));
        // The values do not fall, as just checked, so the last one is the greatest and stands for
        // the whole list.
        QVERIFY(downloading.last() <= 100.0);
        // Strictly between 0 and 100, so the start and the end do not count. Without a known size
        // there is nothing to divide by and no such value may appear.
        const bool rose
            = std::any_of(downloading.begin(), downloading.end(), [](double p) { return p > 0 && p < 100; });
        QCOMPARE(rose, intermediate);
        QCOMPARE(run->reports.last().at(2).toDouble(), 100.0);
    }

    // A body longer than the manifest's size, announced or not: the download
    // stops soon after the size is passed, not when the server is done.
    void oversizedBodyStops_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("length of a terabyte") << "/lying/setup.bin";
        QTest::newRow("no length, endless") << "/endless/setup.bin";
    }
    void oversizedBodyStops()
    {
        QFETCH(QString, url);
        const QString path = QStringLiteral("oversized-%1.json").arg(QTest::currentDataTag()).replace(' ', '_');
        // The manifest announces the true size of the setup, 307200 bytes, while the server goes
        // on past it. The digest is never the reason for the failure, as the log check below makes
        // sure.
        QVERIFY(!publish(path,
            manifest({ item(newerVersion(), url, digestMember() + QStringLiteral(",\"size\":%1").arg(setup_.size())) }))
                     .isEmpty());
        auto run = check(path);
        QCOMPARE(run->engine->status(), Updater::Failed);
        QCOMPARE(run->engine->progress(), 100.0);
        QVERIFY(log_->count("download larger than announced") > 0);
        QVERIFY(!QFileInfo::exists(setupPath()));
        // What the server got out before the connection closed: the announced
        // size plus what the socket buffers and the reply's own buffer hold.
        QTRY_VERIFY_WITH_TIMEOUT(server_.sent(url) >= 0, 10000);
        // 16 MiB leaves ample room for buffers above the 300 KiB announced, and is still tiny
        // against a body that has no end.
        QVERIFY2(server_.sent(url) < 16 * 1024 * 1024, qPrintable(QString::number(server_.sent(url))));
    }

    // A manifest is a few hundred bytes: one that runs on, announced or not,
    // is cut off soon after the limit instead of being read into memory whole.
    void overlongManifestStops_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no length, endless") << "endless/version.info";
        QTest::newRow("length of a terabyte") << "lying/version.info";
    }
    void overlongManifestStops()
    {
        QFETCH(QString, path);
        // Nothing is published: the server makes up the body for these paths by itself.
        auto run = check(path);
        QCOMPARE(run->engine->status(), Updater::Failed);
        QCOMPARE(run->engine->progress(), 0.0);
        QVERIFY2(
            log_->count("update manifest too large") == 1, qPrintable(log_->messages(flog::level::debug).join("|")));
        // The server's count includes what the socket buffers took in.
        QTRY_VERIFY_WITH_TIMEOUT(server_.sent("/" + path) >= 0, 10000);
        // The server counts by request path with its leading slash, while check() takes the path
        // without it.
        QVERIFY2(server_.sent("/" + path) < 16 * 1024 * 1024, qPrintable(QString::number(server_.sent("/" + path))));
    }

    // A manifest without a size still has a ceiling: an endless body at
    // loopback speed, in a process of its own, stops at 256 MiB, and what
    // arrives is written as it is read, so the peak memory stays far below.
    void unsizedDownloadStopsAtTheCeilingInBoundedMemory()
    {
        // A name of its own, because the server's count is kept by path and oversizedBodyStops has
        // already used /endless/setup.bin.
        const QString url = QStringLiteral("/endless/unsized-setup.bin");
        QVERIFY(!publish("endless.json", manifest({ item(newerVersion(), url, digestMember()) })).isEmpty());
        // The peak memory of a process cannot be reset, and in this one it would include the
        // server and the earlier tests. The probe prints its own peak when it ends.
        QProcess client;
        QProcessEnvironment env = probeEnvironment("endless.json");
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(HANDOVER_PROBE_BIN), QStringList());
        QVERIFY(client.waitForFinished(120000));
        const QByteArray out = client.readAll();
        // 268435456 is 256 * 1024 * 1024, the ceiling in bytes.
        QVERIFY2(
            out.contains("download larger than a setup may be") && out.contains("limit=268435456"), out.constData());
        // The transfer must be stopped by the ceiling. A digest error would mean that the body had
        // been accepted as complete.
        QVERIFY(!out.contains("sha256 signature of downloaded file is invalid"));
        QVERIFY(!QFileInfo::exists(setupPath()));
        const QRegularExpression maxrss(QStringLiteral("PROBE maxrss (\\d+)"));
        const auto m = maxrss.match(QString::fromUtf8(out));
        QVERIFY2(m.hasMatch(), out.constData());
        // Linux gives the peak in KiB, so 64 * 1024 is 64 MiB, a quarter of the ceiling: holding
        // the body in memory would exceed it. Under a sanitizer the figure measures the
        // sanitizer's own memory and is not compared.
        if (!memoryIsTheSanitizers)
            QVERIFY2(m.captured(1).toLongLong() < 64 * 1024, qPrintable(m.captured(1)));
        QTRY_VERIFY_WITH_TIMEOUT(server_.sent(url) >= 0, 10000);
        QVERIFY2(server_.sent(url) < (256 + 16) * 1024 * 1024, qPrintable(QString::number(server_.sent(url))));
    }

    // The download must fit the disk before a byte is written: the client
    // runs on a small file system of its own (a tmpfs in a mount namespace),
    // with the manifest's size, or the ceiling without one, to fit.
    void downloadNeedsTheRoomFirst_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("fits");
        // Measured against the 4 MiB file system mounted below: 300 KiB fit, 8 MiB do not, and
        // without a size the 256 MiB ceiling has to fit and does not.
        QTest::newRow("size fits") << "307200" << true;
        QTest::newRow("size larger than the free space") << "8388608" << false;
        QTest::newRow("no size: the ceiling does not fit") << "" << false;
    }
    void downloadNeedsTheRoomFirst()
    {
        QFETCH(QString, size);
        QFETCH(bool, fits);
        QProcess probeNamespace;
        // A trial run of the same kind of namespace: -r maps the user to root inside it and -m
        // gives it mounts of its own. Where the system forbids this, the test is skipped and not
        // failed.
        probeNamespace.start("unshare", { "-rm", "true" });
        if (!probeNamespace.waitForFinished(10000) || probeNamespace.exitCode() != 0)
            QSKIP("no user and mount namespaces here for a small file system");

        const QString path = QStringLiteral("room-%1.json").arg(QTest::currentDataTag()).replace(' ', '_');
        const QString setup = QStringLiteral("room-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_');
        // The setup gets a name of its own for each row so that the server's hits can be counted
        // for this row alone.
        QVERIFY(!publish(setup, setup_).isEmpty());
        const QString extra = digestMember() + (size.isEmpty() ? QString() : QStringLiteral(",\"size\":%1").arg(size));
        QVERIFY(!publish(path, manifest({ item(newerVersion(), setup, extra) })).isEmpty());
        QTemporaryDir cache;
        QProcess client;
        QProcessEnvironment env = probeEnvironment(path);
        env.insert("XDG_CACHE_HOME", cache.path());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        // The shell receives the probe's path as $0, mounts the small file system over the cache
        // folder and replaces itself with the probe. QProcess therefore waits for the probe, and
        // the mount goes away with its namespace.
        client.start("unshare",
            { "-rm", "sh", "-c", "mount -t tmpfs -o size=4m tmpfs \"$XDG_CACHE_HOME\" && exec \"$0\"",
                QStringLiteral(HANDOVER_PROBE_BIN) });
        QVERIFY(client.waitForFinished(60000));
        const QByteArray out = client.readAll();
        // The exit code is left out of the checks: after UpdateReady the probe goes on to the
        // hand-over, whose result does not matter here.
        QVERIFY2(out.contains("PROBE status 1") == fits, out.constData()); // Downloading
        QVERIFY2(out.contains("PROBE status 2") == fits, out.constData()); // UpdateReady
        QCOMPARE(out.contains("not enough free space for the download"), !fits);
        // Without enough room the engine must not even ask for the setup, so the server has seen
        // no request for it.
        QCOMPARE(server_.hits().count("/" + setup), fits ? 1 : 0);
    }

    // The silence limit alone lets a server hold the check, and with it
    // every later one, by sending a byte now and then: each request has a
    // deadline, the download's growing with what arrived at a floor rate,
    // up to an overall limit that no pace extends.
    void requestDeadlines_data()
    {
        QTest::addColumn<QString>("manifestPath");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("progress");
        const int shipped = shippedLimitMs();
        // In a /paced/ path the first number is the bytes per step and the second the milliseconds
        // between steps. One byte every 100 ms stays well inside the silence limit of one second,
        // so that limit cannot end these transfers.
        QTest::newRow("manifest a byte every 100 ms") << "paced/1/100/deadline-manifest.json"
                                                      << "setup.bin"
                                                      << "" << shipped << int(Updater::Failed) << 0.0;
        QTest::newRow("setup of 1000 bytes, a byte every 100 ms") << "deadline-sized.json"
                                                                  << "/paced/1/100/small.bin"
                                                                  << "1000" << shipped << int(Updater::Failed) << 100.0;
        QTest::newRow("setup without a size, a byte every 100 ms") << "deadline-unsized.json"
                                                                   << "/paced/1/100/small.bin"
                                                                   << "" << shipped << int(Updater::Failed) << 100.0;
        // 300 KiB in about two seconds, at more than twice the floor rate.
        QTest::newRow("setup above the floor rate outlasts the first deadline")
            << "deadline-floor.json"
            << "/paced/16384/100/setup.bin"
            << "" << shipped << int(Updater::UpdateReady) << 100.0;
        // 1 MiB at the same pace takes at least 6.4 s; the floor rule alone
        // would wait for it, the overall limit of 2.5 s does not.
        QTest::newRow("setup above the floor rate, past the overall limit")
            << "deadline-limit.json"
            << "/paced/16384/100/large.bin"
            << "" << 2500 << int(Updater::Failed) << 100.0;
    }
    void requestDeadlines()
    {
        QFETCH(QString, manifestPath);
        QFETCH(QString, url);
        QFETCH(QString, size);
        QFETCH(int, limitMs);
        QFETCH(int, status);
        QFETCH(double, progress);
        // 1000 bytes at ten per second would take 100 seconds, so only a deadline can end these
        // rows in time.
        QVERIFY(!publish("small.bin", setupBytes(1000)).isEmpty());
        const QByteArray large = setupBytes(1024 * 1024);
        QVERIFY(!publish("large.bin", large).isEmpty());
        // The large setup's own digest: it would be ready, were it not cut.
        const QString digest = url.endsWith("large.bin")
            ? QStringLiteral(R"("sha256":"%1")").arg(QString::fromLatin1(sha256Hex(large)))
            : digestMember();
        const QString extra = digest + (size.isEmpty() ? QString() : QStringLiteral(",\"size\":%1").arg(size));
        // Drops the three leading segments that steer the server:
        // paced/1/100/deadline-manifest.json is published as deadline-manifest.json.
        const QString served = manifestPath.startsWith("paced/") ? manifestPath.section('/', 3) : manifestPath;
        QVERIFY(!publish(served, manifest({ item(newerVersion(), url, extra) })).isEmpty());

        Updater::WaitTimings timings = quickTimings();
        timings.manifestDeadlineMs = 1500;
        timings.downloadDeadlineMs = 1500;
        // At 16384 bytes per 100 ms the server sends 160 KiB/s. The 300 KiB then need about 1.9 s,
        // more than the first deadline of 1.5 s, but at this floor rate they are worth about 4.7
        // s. The 1 MiB setup would be worth 16 s, which leaves the overall limit as the one thing
        // that can stop it.
        timings.downloadFloorBytesPerSecond = 64 * 1024;
        timings.downloadLimitMs = limitMs;
        QElapsedTimer took;
        took.start();
        auto run = check(manifestPath, timings);
        QCOMPARE(int(run->engine->status()), status);
        QCOMPARE(run->engine->progress(), progress);
        // Makes sure that the deadline ended the run and not the silence limit, a wrong digest or
        // a lost connection, which would give the same status.
        QCOMPARE(log_->count("update request took too long"), status == Updater::Failed ? 1 : 0);
        if (status == Updater::Failed) {
            QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
            QVERIFY(!QFileInfo::exists(setupPath()));
            // True for the row with the 2500 ms limit alone; the other rows use the shipped value.
            if (limitMs < shippedLimitMs()) {
                // Given up at the limit, with the setup still coming at its pace.
                QVERIFY2(took.elapsed() >= limitMs, qPrintable(QString::number(took.elapsed())));
                QTRY_VERIFY_WITH_TIMEOUT(server_.sent(url) >= 0, 10000);
                // Fewer bytes than the setup has: the server was cut off and did not get to its
                // end.
                QVERIFY2(server_.sent(url) < 1024 * 1024, qPrintable(QString::number(server_.sent(url))));
            }
        } else {
            QCOMPARE(readFile(setupPath()), setup_);
            // Longer than a fixed deadline would have allowed.
            QVERIFY2(took.elapsed() > timings.downloadDeadlineMs, qPrintable(QString::number(took.elapsed())));
        }
    }

    // The shipped deadlines against a byte every 20 s, which the 30 s silence
    // limit never trips: the manifest is given up within a minute, a setup of
    // 1000 bytes within two.
    void shippedDeadlines()
    {
        // Waits for the real limits and can take up to two minutes, so it runs on request only.
        if (qEnvironmentVariableIsEmpty("OSTREL_RUN_SHIPPED_DEADLINES"))
            QSKIP("real-time run (ctest label slow)");
        QVERIFY(!publish("small.bin", setupBytes(1000)).isEmpty());
        QVERIFY(!publish("shipped-manifest.json", manifest({ item(newerVersion(), "setup.bin", digestMember()) }))
                     .isEmpty());
        QVERIFY(!publish("shipped-setup.json",
            manifest({ item(newerVersion(), "/paced/1/20000/small.bin", digestMember() + ",\"size\":1000") }))
                     .isEmpty());
        QElapsedTimer clock;
        clock.start();
        // Both engines are built without timings and use the shipped ones. They run side by side,
        // so the test takes as long as the slower one and not the sum of both.
        Updater manifestCheck(QUrl(server_.url("paced/1/20000/shipped-manifest.json")));
        Updater setupCheck(QUrl(server_.url("shipped-setup.json")));
        qint64 manifestEnded = -1;
        qint64 setupEnded = -1;
        // Keeps the time of the first end state; the check for a negative value stops a later
        // report from overwriting it.
        connect(&manifestCheck, &Updater::updateInfoChanged, this, [&](const QString&, Updater::UpdateStatus s) {
            if (ends(s) && manifestEnded < 0)
                manifestEnded = clock.elapsed();
        });
        connect(&setupCheck, &Updater::updateInfoChanged, this, [&](const QString&, Updater::UpdateStatus s) {
            if (ends(s) && setupEnded < 0)
                setupEnded = clock.elapsed();
        });
        QTRY_VERIFY_WITH_TIMEOUT(manifestEnded >= 0 && setupEnded >= 0, 150000);
        QCOMPARE(manifestCheck.status(), Updater::Failed);
        QCOMPARE(setupCheck.status(), Updater::Failed);
        // One record from each engine, so neither of them failed for another reason.
        QCOMPARE(log_->count("update request took too long"), 2);
        QVERIFY2(manifestEnded < 60000, qPrintable(QString::number(manifestEnded)));
        QVERIFY2(setupEnded < 120000, qPrintable(QString::number(setupEnded)));
    }

    // A full disk: writes stop short. The digest of what arrived would match,
    // so only the write checks keep a cut file from being run.
    void shortWriteFails()
    {
        QVERIFY(publishNewerSetup("full.json"));
        struct rlimit old { };
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        // The soft limit alone is lowered to 64 KiB, well below the 300 KiB setup. The hard limit
        // stays, because without it the old value could not be restored afterwards.
        small.rlim_cur = 64 * 1024;
        // Passing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
        // lets the write fail with an error instead, so it has to be set before the limit is
        // lowered and restored after the limit is back.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process, so the manifest was published before and nothing
        // but the check runs under it.
        auto run = check("full.json");
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(run->engine->status(), Updater::Failed);
        QCOMPARE(run->engine->progress(), 100.0);
        QVERIFY(log_->count("writing the downloaded file failed") > 0);
        QVERIFY(!QFileInfo::exists(setupPath()));
    }

    // CI runs as root: a file where the folder belongs, or a folder others may change.
    void unusableUpdateFolder_data()
    {
        QTest::addColumn<bool>("fileInTheWay");
        QTest::newRow("a file in the way") << true;
        QTest::newRow("a folder open to others") << false;
    }
    void unusableUpdateFolder()
    {
        QFETCH(bool, fileInTheWay);
        const QString folder = Updater::updateFolder();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        // Either a plain file takes the folder's place, or the folder exists with full rights for
        // the group. The engine must refuse both, and neither depends on a write being denied,
        // which would not happen to root.
        if (fileInTheWay) {
            QVERIFY(writeFile(folder, "x"));
        } else {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder,
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                    | QFile::ExeGroup));
        }
        QVERIFY(publishNewerSetup("folder.json"));
        // Other tests fetch the same setup.bin from the same server, so the count before the run
        // is what the count afterwards is compared with.
        const int downloads = server_.hits().count("/setup.bin");
        auto run = check("folder.json");
        // Clears the plain file away; a real folder is not removed by this call and is left to
        // init().
        QFile::remove(folder);
        QCOMPARE(run->engine->status(), Updater::Failed);
        QCOMPARE(log_->count("failed to create the downloaded file"), 1);
        QVERIFY(!QFileInfo::exists(setupPath()));
        // The file is created before the setup is requested, so a folder that cannot be used costs
        // no download.
        QCOMPARE(server_.hits().count("/setup.bin"), downloads);
    }

    // A server the test CA did not sign: the TLS errors are logged, never ignored.
    void untrustedServerFails()
    {
        // Serves the same folder with a certificate from a CA that this process does not trust;
        // apart from that it works like server_.
        UpdateServer other;
        QVERIFY(other.start(root_.path(), pki + "/wrong-ca-server.crt", pki + "/wrong-ca-server.key"));
        QVERIFY(!publish("trust.json", manifest({ item(newerVersion(), "setup.bin") })).isEmpty());
        Updater engine(QUrl(other.url("trust.json")));
        QTRY_COMPARE_WITH_TIMEOUT(engine.status(), Updater::Failed, 30000);
        QVERIFY(log_->count("updater ssl error") > 0);
        QVERIFY(log_->count("update GET of manifest failed") > 0);
        // The handshake fails before any HTTP request is sent, so this server has not seen a
        // single path.
        QVERIFY(other.hits().isEmpty());
    }

    void plainHttpManifestRefused()
    {
        // The address comes from a block reserved for documentation, so no real host would be
        // contacted even if the request did go out.
        Updater engine(QUrl("http://192.0.2.1/version.info"));
        QTRY_COMPARE_WITH_TIMEOUT(engine.status(), Updater::Failed, 10000);
        QCOMPARE(log_->count("update url refused: it is not https"), 1);
    }

    // The client's side in a process of its own, beside a fake updater program
    // that records how it was started. The client's own command line carries
    // "--setup=" and "--relaunch=", which only the updater program may heed.
    void handOver_data()
    {
        QTest::addColumn<bool>("updaterPresent");
        QTest::addColumn<bool>("oldCopyStuck");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("updater started") << true << false << QByteArray("launched updater");
        QTest::newRow("no updater program")
            << false << false << QByteArray("could not find the updater executable in the application path");
        QTest::newRow("old copy cannot be removed") << true << true << QByteArray("failed to delete temporary file");
    }
    void handOver()
    {
        QFETCH(bool, updaterPresent);
        QFETCH(bool, oldCopyStuck);
        QFETCH(QByteArray, message);

        const QByteArray digest = sha256Hex(setup_);
        QVERIFY(publishNewerSetup("handover.json"));
        QTemporaryDir dir;
        const QString probe = dir.filePath("ostrel");
        // The engine looks for the updater program in the folder of the running application. The
        // probe is therefore copied into an empty folder, where each row decides whether there is
        // one beside it.
        QVERIFY(QFile::copy(QStringLiteral(HANDOVER_PROBE_BIN), probe));
        const QString record = dir.filePath("updater-argv");
        if (updaterPresent) {
            // Writes its own path and then each argument on a line of its own, which keeps the
            // arguments apart for the comparison below.
            QVERIFY(writeFile(
                dir.filePath("updater"), "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$FAKE_UPDATER_RECORD\"\n"));
            QVERIFY(
                QFile::setPermissions(dir.filePath("updater"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        if (oldCopyStuck) {
            // A folder with something in it stands where the updater's copy has to go and cannot
            // be deleted like a file. The update folder gets owner-only rights so that the failure
            // comes from the old copy and not from a folder open to others.
            QVERIFY(QDir().mkpath(Updater::updateFolder() + "/updater/in-use"));
            QVERIFY(
                QFile::setPermissions(Updater::updateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Leaves a file with the suffix .ran if anything starts it. The client gets it as --setup=
        // and --relaunch=, so the trace would show that the client had followed switches meant for
        // the updater.
        const QString marker = dir.filePath("must-not-run.sh");
        QVERIFY(writeFile(marker, "#!/bin/sh\ntouch \"$0.ran\"\n"));
        QVERIFY(QFile::setPermissions(marker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess client;
        QProcessEnvironment env = probeEnvironment("handover.json");
        env.insert("OSTREL_PROBE_LINK", launchLink);
        env.insert("FAKE_UPDATER_RECORD", record);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList clientArgs { "--setup=" + marker, "--relaunch=" + marker, "--verbose",
            "--url=" + launchLink };
        client.start(probe, clientArgs);
        QVERIFY(client.waitForFinished(60000));
        const QByteArray out = client.readAll();
        QVERIFY2(out.contains("PROBE status 2"), out.constData()); // it checked and downloaded instead
        QVERIFY2(out.contains(message), out.constData());
        // The probe ends with 0 when it reaches Started, which takes both an updater program and a
        // free place for its copy.
        QCOMPARE(client.exitCode(), updaterPresent && !oldCopyStuck ? 0 : 1);
        QVERIFY2(!out.contains(token.toUtf8()), out.constData());
        QVERIFY(!QFileInfo::exists(marker + ".ran"));
        QFile::remove(Updater::updateFolder() + "/updater/in-use");
        if (!updaterPresent || oldCopyStuck)
            return;

        // The client can end before the updater it started has written anything, so the record is
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        // The client's arguments as its own command line shows them, masked;
        // the link itself waits in a file only this user can read.
        QStringList shownArgs = clientArgs;
        shownArgs.last() = utils::maskTokens(shownArgs.last());
        // Guards the expectation itself: if the masking left the token in, the list below would
        // demand a command line that shows it.
        QVERIFY(!shownArgs.last().contains(token));
        // The first entry is the copy in the update folder, not the program beside the client.
        // What precedes "--" is for the updater; what follows is the client's command line, where
        // its own --setup= and --relaunch= are mere text to pass on. The last switch tells the
        // relaunched client to fetch the link from the file.
        const QStringList expected
            = QStringList { Updater::updateFolder() + "/updater", "--noupdate", "--setup=" + setupPath(),
                  "--sha256=" + QString(digest), "--relaunch=" + QFileInfo(probe).canonicalFilePath(), "--", probe }
            + shownArgs + QStringList { "--handoverurl" };
        // Polled again, since the record may have been seen before it was complete. Skipping empty
        // parts drops the one after the final line break.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts), expected, 10000);
        QCOMPARE(readFile(setupPath()), setup_);
        const QString linkFile = Updater::updateFolder() + "/launch-link";
        const QFile::Permissions anyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The mask leaves out the flags that Qt adds for the current user, so the comparison
        // covers the owner, the group and others.
        QCOMPARE(QFileInfo(linkFile).permissions() & anyone, QFile::ReadOwner | QFile::WriteOwner);
        // The link can be taken once: reading it removes the file, as the next check shows.
        QCOMPARE(Updater::takeHandedOverLink(), QUrl(launchLink));
        QVERIFY(!QFileInfo::exists(linkFile));
    }

    // The reader and the remover judge the update folder as the writer does:
    // a link behind a symlink or in a folder open to others is neither taken
    // nor removed. CI runs as root, so "open to others" is a mode, not a lock.
    void handedOverLinkNeedsAPrivateFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("usable");
        QTest::newRow("private folder") << "private" << true;
        QTest::newRow("symlink to a private folder") << "symlink" << false;
        QTest::newRow("folder open to the group") << "open" << false;
    }
    void handedOverLinkNeedsAPrivateFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, usable);
        const QString updates = Updater::updateFolder();
        QTemporaryDir elsewhere;
        QString real = updates;
        QVERIFY(QDir().mkpath(QFileInfo(updates).absolutePath()));
        // The folder behind the symlink is itself private, so the symlink is the only ground for
        // refusing it.
        if (folder == "symlink") {
            real = elsewhere.path();
            QVERIFY(QFile::link(real, updates));
        } else {
            QVERIFY(QDir().mkpath(updates));
        }
        // Set explicitly, because the rights of a newly made folder depend on the umask. The open
        // row adds read and execute for the group, without write.
        QVERIFY(QFile::setPermissions(real,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                | (folder == "open" ? QFile::ReadGroup | QFile::ExeGroup : QFile::Permissions())));
        const QString file = real + "/launch-link";

        QVERIFY(writeFile(file, launchLink.toUtf8()));
        // The file is private in each row, so the result depends on the folder alone.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(Updater::takeHandedOverLink(), usable ? QUrl(launchLink) : QUrl());
        QCOMPARE(QFileInfo::exists(file), !usable);
        QCOMPARE(log_->count("handed-over launch link refused"), usable ? 0 : 1);

        // Written again because in the usable row taking the link has removed the file. The second
        // half puts discardHandedOverLink() through the same three folders.
        QVERIFY(writeFile(file, launchLink.toUtf8()));
        Updater::discardHandedOverLink();
        QCOMPARE(QFileInfo::exists(file), !usable);
        QCOMPARE(log_->count(usable ? "removed a launch link no client took" : "launch link left alone"), 1);
        // Removes the symlink, if there is one, before the folder it points to is deleted.
        QFile::remove(updates);
    }

    // The whole way with the real updater program: client, updater, setup,
    // relaunched client. Every local user may read a process's command line,
    // so the launch link's token must be on none of them, and still reach the
    // relaunched client.
    void launchLinkReachesTheRelaunchedClientOffEveryCommandLine()
    {
        // The setup records the command line of the updater that runs it.
        const QByteArray setup = "#!/bin/sh\ntr '\\0' ' ' < /proc/$PPID/cmdline > \"$SETUP_RECORD\"\nexit 0\n";
        // $PPID is the process that started the script, here the updater. The zero bytes between
        // its arguments become spaces, so the record is one readable line.
        QVERIFY(!publish("setup-cmdline", setup).isEmpty());
        const QString digest = QString::fromLatin1(sha256Hex(setup));
        QVERIFY(!publish("relaunch.json",
            manifest({ item(newerVersion(), "setup-cmdline", QStringLiteral(R"("sha256":"%1")").arg(digest)) }))
                     .isEmpty());
        QTemporaryDir dir;
        const QString probe = dir.filePath("ostrel");
        QVERIFY(QFile::copy(QStringLiteral(HANDOVER_PROBE_BIN), probe));
        // The real updater program this time, under the name that the engine looks for.
        QVERIFY(QFile::copy(QStringLiteral(UPDATER_QUICK_BIN), dir.filePath("updater")));
        const QString setupRecord = dir.filePath("setup-record");
        const QString relaunchRecord = dir.filePath("relaunch-record");

        QProcess client;
        QProcessEnvironment env = probeEnvironment("relaunch.json");
        env.insert("OSTREL_PROBE_LINK", launchLink);
        // The updater, the setup and the relaunched client are not started by the test. They learn
        // where to write from the environment handed down from process to process.
        env.insert("OSTREL_PROBE_RELAUNCH_RECORD", relaunchRecord);
        env.insert("OSTREL_UPDATER_WAIT", "3,100,100");
        env.insert("SETUP_RECORD", setupRecord);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(probe, { "--verbose", "--url=" + launchLink });
        QVERIFY(client.waitForFinished(60000));
        const QByteArray out = client.readAll();
        QCOMPARE(client.exitCode(), 0);

        // The client has ended by now, but the updater, the setup and the relaunch go on without
        // it. The relaunched client comes last, so its record also means that the setup's record
        // is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(relaunchRecord).size() > 0, 20000);
        const QStringList relaunch = QString::fromUtf8(readFile(relaunchRecord)).split('\n');
        // The relaunched probe writes its command line first and the link it was given second.
        QCOMPARE(relaunch.value(1), launchLink);
        QVERIFY2(!relaunch.value(0).contains(token), qPrintable(relaunch.value(0)));
        const QString updaterLine = QString::fromUtf8(readFile(setupRecord));
        // Confirms that the recorded line is the updater's. A line from some other process would
        // lack the token too and prove nothing.
        QVERIFY2(updaterLine.contains("--setup="), qPrintable(updaterLine));
        QVERIFY2(!updaterLine.contains(token), qPrintable(updaterLine));
        QVERIFY2(!out.contains(token.toUtf8()), out.constData());
    }

    void noupdateOnTheCommandLineChecksNothing()
    {
        // main() both sets this flag and names this test to QtTest, so with the switch this
        // function runs alone.
        if (!noUpdateOnCommandLine)
            QSKIP("needs --noupdate among the process arguments");
        Updater updater(QUrl(server_.url("version.info")));
        // The status is final as soon as the constructor returns, without a turn of the event
        // loop.
        QCOMPARE(updater.status(), Updater::NoUpdateAvailable);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        // Waits for what must not happen: a request would arrive well within this.
        QTest::qWait(300);
        QCOMPARE(info.count(), 0);
        // Holds because no other test has used the server in this process.
        QVERIFY(server_.hits().isEmpty());
    }

    void unreachableManifestFails()
    {
        // A port that was just free: the connection is refused at once. HTTPS,
        // which every build accepts, so the request really goes out.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one, which is released again
        // below.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        Updater updater(QUrl(QStringLiteral("https://127.0.0.1:%1/version.info").arg(port)));
        // Construction reports nothing final: the refusal arrives later through the event loop,
        // which leaves time to attach the spy.
        QCOMPARE(updater.status(), Updater::Checking);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        QVERIFY(info.wait(5000));
        QCOMPARE(info.last().at(1).value<Updater::UpdateStatus>(), Updater::Failed);
        QCOMPARE(updater.status(), Updater::Failed);
        QCOMPARE(log_->count("update GET of manifest failed"), 1);
    }

    // The owner moves the engine to its thread right after construction: the
    // request and the network objects must live there, not on the creator's
    // thread, or the engine's deletion on its thread tears down objects of
    // another thread.
    void manifestIsRequestedFromTheEnginesThread()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Answers every request with a server error, so the check fails.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            // The socket is the context of its own lambda, so the connection ends together with
            // it.
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });

        QThread thread;
        auto* updater = new Updater(QUrl(QStringLiteral("http://127.0.0.1:%1/version.info").arg(server.serverPort())));
        // No network object may exist yet. One made in the constructor would belong to this
        // thread.
        QCOMPARE(updater->findChild<QNetworkAccessManager*>(), nullptr);
        QSignalSpy info(updater, &Updater::updateInfoChanged);
        thread.start();
        // Possible because the engine has no parent and is moved from the thread it lives in. Its
        // pending events move along and are handled there.
        updater->moveToThread(&thread);
        QTRY_COMPARE_WITH_TIMEOUT(info.count(), 1, 5000);
        QCOMPARE(info.last().at(1).value<Updater::UpdateStatus>(), Updater::Failed);
        auto* network = updater->findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        // Shows that the network object was made after the move, on the thread where it will also
        // be deleted.
        QCOMPARE(network->thread(), &thread);

        // The QThread object belongs to the main thread, which is blocked in wait() below. A
        // queued quit() would not be delivered, so it is called directly from the engine's thread
        // as the engine is destroyed.
        connect(updater, &QObject::destroyed, &thread, &QThread::quit, Qt::DirectConnection);
        updater->deleteLater();
        QVERIFY(thread.wait(5000));
    }

    void statusIsReportedOnlyOnChange()
    {
        // The test does not return to the event loop, so the reports counted here come from the
        // calls to setStatus() alone.
        ScriptedUpdater updater(QUrl("http://127.0.0.1:1/version.info"));
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        updater.setStatus("3.6000", Updater::Downloading, 10);
        updater.setStatus("3.6000", Updater::Downloading, 10);
        updater.setStatus("3.6000", Updater::Downloading, 55.5);
        updater.setStatus("3.6000", Updater::UpdateReady, 100);
        // Four calls, three reports: the second repeats version, status and progress and is
        // dropped, while the third differs in its progress alone.
        QCOMPARE(info.count(), 3);
        QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("3.6000"));
        QCOMPARE(info.at(1).at(2).toDouble(), 55.5);
        QCOMPARE(info.at(2).at(1).value<Updater::UpdateStatus>(), Updater::UpdateReady);
        updater.setStatus("3.6000", Updater::UpdateReady, qQNaN());
        updater.setStatus("3.6000", Updater::UpdateReady, qQNaN());
        QCOMPARE(info.count(), 5); // not-a-number never equals itself
    }

    void handOverOnlyWhenReady()
    {
        ScriptedUpdater updater(QUrl("http://127.0.0.1:1/version.info"));
        // While a download is still running doUpdate() must do nothing, not even report a failure.
        updater.setStatus("0.0", Updater::Downloading, 10);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        updater.doUpdate(QUrl("https://svc.test/?roomid=1"));
        QCOMPARE(info.count(), 0);

        // No updater program beside the test binary: the hand-over fails.
        updater.setStatus("0.0", Updater::UpdateReady, 100);
        updater.doUpdate(QUrl("https://svc.test/?roomid=1"));
        // Allowed now, and it fails for want of an updater program. This shows that the first call
        // was held back by the status and not by the missing program.
        QCOMPARE(updater.status(), Updater::Failed);
    }

private:
    // Set by init() before each test and not owned here; null until the first init().
    LogCapture* log_ = nullptr;
};

// The application keeps the full argument list, where the engine finds --noupdate. The switch is
// taken out of the list for QtTest alone, which would stop at an option it does not know.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList testArgs;
    for (const QString& a : app.arguments()) {
        if (a == QLatin1String("--noupdate"))
            noUpdateOnCommandLine = true;
        else
            testArgs << a;
    }
    // A function name among the arguments limits QtTest to that function, so the tests that need a
    // working check are not run with the switch.
    if (noUpdateOnCommandLine)
        testArgs << QStringLiteral("noupdateOnTheCommandLineChecksNothing");
    TestUpdater test;
    return QTest::qExec(&test, testArgs);
}

#include "test_updater.moc"
