/*
 * Checks the hook that sends log records as JSON datagrams to a Graylog server. A real UDP socket
 * on loopback plays the server, and the tests compare the received bytes as well as the parsed
 * document. Most of them build a hook for the receiver's port, push records straight into it with
 * send and then wait for the datagrams. A second hook on the global logger records what the code
 * under test logs about itself. A new hook is disabled, so it has to be enabled before anything
 * reaches the socket.
 */
#include "flog/flog.h"
#include "graylog/graylog_output.h"
#include "utils/build_info.h"
#include "utils/identifiers.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <QUdpSocket>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The log server: a real datagram socket on loopback.
class udp_receiver {
public:
    udp_receiver()
    {
        // Port 0 lets the system pick a free port, so parallel test runs do not collide; port()
        // returns the one chosen.
        socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
        // Datagrams that find the buffer full are lost without an error. The large buffer lowers
        // that risk for the test with several sending threads.
        socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
    }
    quint16 port() const { return socket_.localPort(); }

    // Waits until `count` datagrams arrived or `timeoutMs` passed.
    QList<QByteArray> receive(int count, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        // The result may be shorter than count after the timeout, and longer if more datagrams
        // were already pending. Callers therefore check the size themselves.
        while (received_.size() < count && t.elapsed() < timeoutMs) {
            if (!socket_.hasPendingDatagrams())
                socket_.waitForReadyRead(20);
            readPending();
        }
        return takeAll();
    }

    // Everything that arrives until the line has been quiet for `quietMs`.
    QList<QByteArray> drain(int quietMs)
    {
        // The quiet time starts anew after each batch, so this suits checks that nothing was sent,
        // as well as collecting leftovers.
        while (socket_.hasPendingDatagrams() || socket_.waitForReadyRead(quietMs))
            readPending();
        return takeAll();
    }

private:
    void readPending()
    {
        while (socket_.hasPendingDatagrams()) {
            QByteArray d(int(socket_.pendingDatagramSize()), Qt::Uninitialized);
            // Cuts the buffer to the number of bytes actually read.
            d.resize(int(socket_.readDatagram(d.data(), d.size())));
            received_.append(d);
        }
    }
    QList<QByteArray> takeAll()
    {
        // The swap empties received_, so the next call starts without datagrams that were already
        // handed out.
        QList<QByteArray> out;
        out.swap(received_);
        return out;
    }

    QUdpSocket socket_;
    QList<QByteArray> received_;
};

struct captured {
    int level;
    std::string function;
    std::string message;
    std::vector<flog::field> fields;
};

class capture_hook : public flog::output_hook {
public:
    capture_hook()
        : output_hook("capture", flog::level::debug)
    {
    }
    void output(const flog::record& rec) override
    {
        if (!accepts(rec))
            return;
        // Records can arrive from several threads, so the list is guarded here and in withMessage.
        std::lock_guard<std::mutex> g(mutex_);
        records_.push_back({ rec.level(), rec.function(), rec.message(), rec.fields() });
    }
    std::vector<captured> withMessage(const std::string& message)
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Returns copies, which stay valid when further records are added after the lock is
        // released.
        std::vector<captured> out;
        for (const auto& r : records_) {
            if (r.message == message)
                out.push_back(r);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<captured> records_;
};

using field_list = std::vector<std::tuple<std::string, std::string, bool>>;

// Turns fields into tuples that compare with ==, including the quoted flag that decides between a
// JSON string and a bare value.
field_list describe(const std::vector<flog::field>& fields)
{
    field_list out;
    for (const auto& f : fields)
        out.emplace_back(f.name(), f.value(), f.quoted());
    return out;
}

QJsonObject parse(const QByteArray& datagram)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(datagram, &error);
    // Broken JSON gives a warning and an empty object, so tests check !doc.isEmpty() to notice it.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning() << "not a JSON object:" << error.errorString() << datagram;
    return doc.object();
}

std::unique_ptr<graylog_output> enabledHook(const udp_receiver& rx)
{
    auto hook = std::make_unique<graylog_output>("127.0.0.1", rx.port(), "zediva", "test");
    // Hooks start disabled; without this line the tests would wait in vain for a datagram.
    hook->setEnabled(true);
    return hook;
}

// Emits one record straight into the hook, bypassing the logger's level
// filter and flood guard.
void send(flog::output_hook& hook, int lvl, const std::string& message, std::vector<flog::field> fields = {})
{
    // The hook is the record's target, so the datagram is sent when r is destroyed at the end of
    // this function. File, line and signature are fixed values that the layout test expects again.
    flog::record r(&hook, lvl, "src/app/app.cpp", 42, "App::App(int&, char**)");
    r << message;
    for (auto& f : fields)
        r << std::move(f);
}

// Points to the hook owned by the global logger; set once in initTestCase and not to be deleted.
capture_hook* globalCapture = nullptr;

} // namespace

class TestGraylogOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this slot before the test functions. The name set here is the one expected
        // as _thread_name in the layout test.
        QThread::currentThread()->setObjectName("MainThread");
        auto capture = std::make_unique<capture_hook>();
        // The pointer must be taken before the move, after which capture is empty.
        globalCapture = capture.get();
        flog::global_logger.addHook(std::move(capture));
        // The hook's construction message is at debug level and would be dropped at the logger's
        // default level.
        flog::global_logger.setLevel(flog::level::debug);
    }

    void documentLayoutAndMemberOrder()
    {
        udp_receiver rx;
        auto hook = enabledHook(rx);
        send(*hook, flog::level::info, "started",
            { flog::make_field("url", std::string("https://example.test/r?a=1")) });

        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        const QJsonObject doc = parse(got.first());
        QVERIFY(!doc.isEmpty());

        // Compares the whole datagram as bytes, because a parsed object would hide the order of
        // the members and the white space. Host, version and launch id vary by machine and run and
        // are therefore computed.
        const QByteArray expected = QByteArray("{\n\t\"version\":\"1.1\",\n\t\"level\":6,\n\t\"host\":\"")
            + QHostInfo::localHostName().toUtf8()
            + "\",\n\t\"_line\":42,\n\t\"_file\":\"src/app/app.cpp\",\n\t\"_severity\":\"info\","
              "\n\t\"_env\":\"test\",\n\t\"_facility\":\"zediva\",\n\t\"_client_version\":\""
            + QByteArray::fromStdString(utils::osName() + "-" + utils::version()) + "\",\n\t\"_instance_id\":\""
            + QByteArray::fromStdString(utils::launchId())
            + "\",\n\t\"_thread_name\":\"MainThread\",\n\t\"short_message\":\"started\","
              "\n\t\"_func\":\"App::App\",\n\t\"_url\":\"https://example.test/r?a=1\"\n}";
        // The level appears twice: info is 1 in flog, 6 as the syslog number in "level", and a
        // word in "_severity". The signature is shortened to "App::App", and func precedes the
        // fields added by the caller.
        QCOMPARE(got.first(), expected);
        QVERIFY(!doc.contains("timestamp"));
    }

    void levelMapping_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("syslog");
        QTest::addColumn<QString>("severity");
        // The syslog scale runs the other way round, with low numbers as the more urgent ones. Its
        // 5, notice, has no counterpart here, so the step from info to warning goes from 6 to 4.
        QTest::newRow("debug") << 0 << 7 << "debug";
        QTest::newRow("info") << 1 << 6 << "info";
        QTest::newRow("warning") << 2 << 4 << "warning";
        QTest::newRow("error") << 3 << 3 << "error";
        QTest::newRow("critical") << 4 << 2 << "critical";
        QTest::newRow("alert") << 5 << 1 << "alert";
        // A level outside the known range is sent as urgently as an alert, so it is not
        // overlooked, but its severity reads "unknown".
        QTest::newRow("unknown 9") << 9 << 1 << "unknown";
    }

    void levelMapping()
    {
        QFETCH(int, level);
        QFETCH(int, syslog);
        QFETCH(QString, severity);
        udp_receiver rx;
        auto hook = enabledHook(rx);
        send(*hook, level, "x");
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        const QJsonObject doc = parse(got.first());
        // The level must be a JSON number; toInt alone would turn a string into 0 and hide the
        // reason.
        QVERIFY(doc.value("level").isDouble());
        QCOMPARE(doc.value("level").toInt(), syslog);
        QCOMPARE(doc.value("_severity").toString(), severity);
    }

    void fieldValues_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QByteArray>("member");
        // Splits the field into plain columns that Qt Test can store; the test function builds the
        // field again from them. The values still come from make_field, so its formatting and its
        // choice of quoting are tested too.
        const auto row = [](const char* tag, const flog::field& f, const char* member) {
            QTest::newRow(tag) << QByteArray::fromStdString(f.name()) << QByteArray::fromStdString(f.value())
                               << f.quoted() << QByteArray(member);
        };
        const double inf = std::numeric_limits<double>::infinity();
        row("number is bare", flog::make_field("n", 42), "\"_n\":42");
        // Same characters as the row above, but a string at the source: the type decides about the
        // quotes, not the look of the value.
        row("text of a number is quoted", flog::make_field("n", std::string("42")), "\"_n\":\"42\"");
        // A bool is sent as the number 1, not as the JSON literal true.
        row("bool is bare", flog::make_field("flag", true), "\"_flag\":1");
        row("fraction is bare", flog::make_field("x", 1.5), "\"_x\":1.5");
        row("negative exponent is bare", flog::make_field("x", -2.5e-10), "\"_x\":-2.5e-10");
        // Bare non-finite values would make the whole document invalid JSON.
        row("nan becomes a string", flog::make_field("x", std::nan("")), "\"_x\":\"nan\"");
        row("infinity becomes a string", flog::make_field("x", inf), "\"_x\":\"inf\"");
        row("minus infinity becomes a string", flog::make_field("x", -inf), "\"_x\":\"-inf\"");
        // Built directly with quoted set to false: an empty bare value would leave nothing after
        // the colon and break the document.
        row("empty bare value becomes a string", flog::field("x", "", false), "\"_x\":\"\"");
        // "_id" is the server's own: such documents are dropped.
        row("id is renamed", flog::make_field("id", std::string("abc")), "\"_id_\":\"abc\"");
        // Member names go through the same escaping as values: a"b becomes _a\"b.
        row("name is escaped", flog::make_field("a\"b", 1), "\"_a\\\"b\":1");
    }

    void fieldValues()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(bool, quoted);
        QFETCH(QByteArray, member);
        udp_receiver rx;
        auto hook = enabledHook(rx);
        send(*hook, flog::level::info, "m",
            { flog::field(name.toStdString(), value.toStdString(), quoted), flog::make_field("after", 7) });
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        const QJsonObject doc = parse(got.first());
        QVERIFY(!doc.isEmpty());
        // The separators on both sides are part of the match, so extra quotes or a missing comma
        // around the member would fail.
        QVERIFY2(got.first().contains(",\n\t" + member + ",\n\t\"_after\":7\n}"), got.first().constData());
        QVERIFY(!doc.contains("_id"));
    }

    void stringEscaping_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("quotation mark") << QByteArray("a\"b") << QByteArray("a\\\"b") << "a\"b";
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("a\\\\b") << "a\\b";
        QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("a\\nb") << "a\nb";
        QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("a\\rb") << "a\rb";
        QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a\\tb") << "a\tb";
        QTest::newRow("backspace") << QByteArray("a\bb") << QByteArray("a\\bb") << "a\bb";
        QTest::newRow("form feed") << QByteArray("a\fb") << QByteArray("a\\fb") << "a\fb";
        QTest::newRow("0x01") << QByteArray("a\x01z") << QByteArray("a\\u0001z") << QString("a\x01z");
        QTest::newRow("0x1f") << QByteArray("a\x1fz") << QByteArray("a\\u001fz") << QString("a\x1fz");
        // The explicit length keeps the NUL and the z in the value; the expected text is built
        // from single characters for the same reason.
        QTest::newRow("nul") << QByteArray("a\0z", 3) << QByteArray("a\\u0000z")
                             << QString(QChar(u'a')) + QChar(0) + "z";
        QTest::newRow("utf-8 passes") << QByteArray("\xc3\xa4 \xf0\x9f\x98\x80")
                                      << QByteArray("\xc3\xa4 \xf0\x9f\x98\x80")
                                      << QString::fromUtf8("\xc3\xa4 \xf0\x9f\x98\x80");
        QTest::newRow("delete passes") << QByteArray("a\x7f") << QByteArray("a\x7f") << QString("a\x7f");
        // Invalid UTF-8 would make the server reject the document.
        const QByteArray fffd("\xef\xbf\xbd");
        QTest::newRow("stray byte") << QByteArray("a\xff") << "a" + fffd << QString::fromUtf8("a\xef\xbf\xbd");
        // 0xC3 announces a second byte that never comes, which yields one replacement character.
        QTest::newRow("truncated sequence") << QByteArray("a\xc3") << "a" + fffd << QString::fromUtf8("a\xef\xbf\xbd");
        // 0xC0 can never start a valid sequence and 0xAF cannot stand alone, so each byte is
        // replaced by itself.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << fffd + fffd << QString::fromUtf8(fffd + fffd);
        // These three bytes would encode U+D800, which UTF-8 forbids; they are replaced one by
        // one, giving three replacement characters.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << fffd + fffd + fffd
                                   << QString::fromUtf8(fffd + fffd + fffd);
    }

    void stringEscaping()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, escaped);
        QFETCH(QString, parsed);
        udp_receiver rx;
        auto hook = enabledHook(rx);
        // The same text goes in as message and as field value, so both paths through the escaping
        // are covered by one datagram.
        send(*hook, flog::level::info, text.toStdString(), { flog::make_field("v", text.toStdString()) });
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        const QJsonObject doc = parse(got.first());
        QVERIFY(!doc.isEmpty());
        QVERIFY(got.first().contains("\"short_message\":\"" + escaped + "\","));
        // v is the last field, so the closing brace follows directly.
        QVERIFY(got.first().contains("\"_v\":\"" + escaped + "\"\n}"));
        QCOMPARE(doc.value("short_message").toString(), parsed);
        QCOMPARE(doc.value("_v").toString(), parsed);
    }

    void threadName()
    {
        udp_receiver rx;
        auto hook = enabledHook(rx);

        std::unique_ptr<QThread> named(QThread::create([&] { send(*hook, flog::level::info, "from qt"); }));
        // The name is set before the start, so the thread already has it when it sends.
        named->setObjectName("grpcService");
        named->start();
        // The first thread is finished before the second starts, which fixes the order of the two
        // datagrams checked below.
        QVERIFY(named->wait(5000));
        std::thread plain([&] { send(*hook, flog::level::info, "from std"); });
        plain.join();

        const auto got = rx.receive(2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(parse(got.at(0)).value("_thread_name"), QJsonValue("grpcService"));
        // A thread Qt did not start still has a thread object, without a name.
        QCOMPARE(parse(got.at(1)).value("_thread_name"), QJsonValue(""));
    }

    void nothingSentUntilEnabled()
    {
        udp_receiver rx;
        graylog_output hook("127.0.0.1", rx.port(), "zediva", "test");
        QVERIFY(!hook.isEnabled());
        // Even alert and the unknown level 9 stay inside a disabled hook.
        for (int lvl : { 0, 1, 2, 3, 4, 5, 9 })
            send(hook, lvl, "must not leave");
        QCOMPARE(rx.drain(300).size(), 0);

        hook.setEnabled(true);
        // This record would arrive first if it were sent. The check of the first datagram's text
        // therefore also proves that level -1 was dropped.
        send(hook, -1, "below the minimum level");
        send(hook, flog::level::debug, "now it goes");
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(parse(got.first()).value("short_message").toString(), QString("now it goes"));

        hook.setEnabled(false);
        send(hook, flog::level::alert, "switched off again");
        QCOMPARE(rx.drain(300).size(), 0);
    }

    void failedSendLosesOnlyThatRecord()
    {
        udp_receiver rx;
        auto hook = enabledHook(rx);
        // A UDP datagram over IPv4 carries at most 65507 bytes, so the send fails. The hook must
        // stay usable, and the first datagram to arrive is the next record.
        send(*hook, flog::level::info, std::string(70000, 'x')); // larger than any datagram
        send(*hook, flog::level::info, "next");
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(parse(got.first()).value("short_message").toString(), QString("next"));
    }

    void concurrentThreadsSendWholeDocuments()
    {
        udp_receiver rx;
        auto hook = enabledHook(rx);
        constexpr int threads = 4;
        constexpr int perThread = 1000;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&hook, t] {
                // Thread and loop number together identify one record among the 4000, which makes
                // duplicates and mixed-up documents visible.
                for (int i = 0; i < perThread; ++i)
                    send(*hook, flog::level::info, "record", { flog::make_field("t", t), flog::make_field("i", i) });
            });
        }
        QList<QByteArray> got;
        // Reading while the workers send keeps loopback from dropping much.
        QElapsedTimer clock;
        clock.start();
        // Stops when the full count has arrived or after ten seconds, as UDP may lose datagrams
        // and the full count may never come.
        while (got.size() < threads * perThread && clock.elapsed() < 10000)
            got += rx.receive(threads * perThread - got.size(), 200);
        // The threads use the hook by reference and must end before it is destroyed. What they
        // sent last is fetched by the drain that follows.
        for (auto& w : workers)
            w.join();
        got += rx.drain(200);

        QVERIFY(got.size() <= threads * perThread);
        // A quarter of the 4000 records is enough here, because the test is about whole documents
        // and not about loss.
        QVERIFY2(got.size() >= perThread, qPrintable(QString::number(got.size())));
        QSet<QPair<int, int>> seen;
        for (const QByteArray& d : got) {
            const QJsonObject doc = parse(d);
            QVERIFY2(doc.value("short_message").toString() == "record", d.constData());
            // A missing number becomes -1, which no worker sends, so it cannot pass for a real
            // record.
            seen.insert({ doc.value("_t").toInt(-1), doc.value("_i").toInt(-1) });
        }
        QCOMPARE(seen.size(), got.size()); // no document twice, none garbled into another
    }

    void unresolvableHostThrows_data()
    {
        QTest::addColumn<QString>("host");
        // The top-level domain .invalid is reserved and never resolves, whatever the network of
        // the machine.
        QTest::newRow("reserved invalid domain") << "nonexistent.invalid";
        QTest::newRow("empty") << "";
    }

    void unresolvableHostThrows()
    {
        QFETCH(QString, host);
        try {
            graylog_output hook(host.toStdString(), 5390, "zediva", "test");
            QFAIL("constructed for an unresolvable host");
        } catch (const flog::exception& e) {
            QCOMPARE(std::string(e.what()), std::string("failed to resolve graylog server"));
            // The exception itself holds just these two fields; func is added when it is logged.
            // The host is quoted as text, the port is a bare number.
            const field_list expected { { "hostname", host.toStdString(), true }, { "port", "5390", false } };
            QCOMPARE(describe(e.fields()), expected);
        }
    }

    void constructionIsLogged()
    {
        graylog_output hook("127.0.0.1", 5390, "zediva", "test");
        const auto records = globalCapture->withMessage("creating graylog_output hook");
        QVERIFY(!records.empty());
        // Other tests create hooks as well and leave the same message in the global capture; the
        // last one belongs to the hook above.
        const captured& r = records.back();
        QCOMPARE(r.level, int(flog::level::debug));
        QCOMPARE(r.function, std::string("graylog_output::graylog_output"));
        // The obj field holds the hook's address, so the expected text is made by streaming the
        // same pointer.
        std::ostringstream self;
        self << static_cast<const void*>(&hook);
        const field_list expected { { "func", "graylog_output::graylog_output", true }, { "obj", self.str(), true },
            { "hostname", "127.0.0.1", true }, { "facility", "zediva", true }, { "env", "test", true },
            { "launch_id", utils::launchId(), true } };
        QCOMPARE(describe(r.fields), expected);
    }

    void addToLoggerAndSwitch()
    {
        udp_receiver rx;
        flog::logger log;
        auto* capture = new capture_hook;
        log.addHook(std::unique_ptr<flog::output_hook>(capture));
        // With no graylog hook in the logger, the call reports false instead of failing.
        QVERIFY(!graylog_output::setEnabledIn(log, true)); // nothing to switch yet

        // The logger owns the new hook; the returned pointer is just for looking at it and is
        // valid while the logger lives.
        graylog_output* hook = graylog_output::addTo(log, "127.0.0.1", rx.port(), "zediva", "test");
        QVERIFY(hook);
        QCOMPARE(log.findHook("graylog"), static_cast<flog::output_hook*>(hook));
        // The added hook starts disabled, so this record passes the logger but must not reach the
        // socket.
        log.info(__FILE__, __LINE__, "t") << "before the switch";
        QCOMPARE(rx.drain(300).size(), 0);

        QVERIFY(graylog_output::setEnabledIn(log, true));
        log.info(__FILE__, __LINE__, "t") << "after the switch";
        const auto got = rx.receive(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(parse(got.first()).value("short_message").toString(), QString("after the switch"));

        QVERIFY(graylog_output::setEnabledIn(log, false));
        QVERIFY(!hook->isEnabled());
    }

    void addToLoggerGoesOnWithoutUnresolvableHost()
    {
        flog::logger log;
        // The raw pointer is kept for reading the records later, while the logger takes ownership
        // in the next line. The hook has to be in place before addTo, which logs its failure to
        // this same logger.
        auto* capture = new capture_hook;
        log.addHook(std::unique_ptr<flog::output_hook>(capture));
        // The resolver's exception does not leave addTo; the caller gets a null pointer and the
        // logger stays without a graylog hook.
        QVERIFY(!graylog_output::addTo(log, "nonexistent.invalid", 5390, "zediva", "test"));
        QVERIFY(!log.findHook("graylog"));
        QVERIFY(!graylog_output::setEnabledIn(log, true));

        const auto errors = capture->withMessage("failed to resolve graylog server");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors.front().level, int(flog::level::error));
        const auto fields = describe(errors.front().fields);
        QCOMPARE(fields.size(), size_t(3));
        // Index 0 is func, which the record puts in front of the two fields of the exception.
        QCOMPARE(fields.at(1), std::make_tuple(std::string("hostname"), std::string("nonexistent.invalid"), true));
        QCOMPARE(fields.at(2), std::make_tuple(std::string("port"), std::string("5390"), false));
    }

    void internalCompanyLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("internal");
        QTest::newRow("internal") << "https://svc.example.test:1100/?roomid=r1&companyId=quorvin-internal" << true;
        // %2D is an encoded hyphen, so the value has to be decoded before it is compared.
        QTest::newRow("percent-encoded") << "https://svc.example.test/?companyId=quorvin%2Dinternal" << true;
        QTest::newRow("other company") << "https://svc.example.test/?companyId=acme" << false;
        // Key and value are both compared with regard to case, as this row and the next one show.
        QTest::newRow("other letter case") << "https://svc.example.test/?companyId=Quorvin-Internal" << false;
        QTest::newRow("key in other case") << "https://svc.example.test/?companyid=quorvin-internal" << false;
        QTest::newRow("no query") << "https://svc.example.test/" << false;
        // An empty link gives an empty QUrl and counts as not internal.
        QTest::newRow("empty") << "" << false;
    }

    void internalCompanyLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, internal);
        QCOMPARE(graylog_output::isInternalCompanyLink(QUrl(link, QUrl::TolerantMode)), internal);
    }
};

QTEST_GUILESS_MAIN(TestGraylogOutput)
#include "test_graylog_output.moc"
