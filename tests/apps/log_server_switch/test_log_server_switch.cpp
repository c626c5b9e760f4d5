#include "probe_run.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

using Env = QMap<QString, QString>;

const QByteArray enableChanged = "graylog hook enable changed";

// The client's log server: a real UDP socket on loopback.
class LogServer {
public:
    LogServer() { bound_ = socket_.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    bool bound() const { return bound_; }
    QString port() const { return QString::number(socket_.localPort()); }
    // Every datagram received so far, each parsed as one JSON object; a
    // datagram that is not valid JSON fails the test.
    QList<QJsonObject> documents()
    {
        QList<QJsonObject> docs;
        while (socket_.hasPendingDatagrams()) {
            const QByteArray data = socket_.receiveDatagram().data();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                qFatal("not a JSON document: %s", data.constData());
            docs << doc.object();
        }
        return docs;
    }

private:
    QUdpSocket socket_;
    bool bound_ = false;
};

QList<QJsonObject> withMessage(const QList<QJsonObject>& docs, const QString& message)
{
    QList<QJsonObject> found;
    for (const QJsonObject& d : docs)
        if (d.value("short_message").toString() == message)
            found << d;
    return found;
}

std::unique_ptr<ProbeRun> probe(const QByteArray& scenario, Env env, QStringList args)
{
    env.insert("PROBE_SCENARIO", QString::fromLatin1(scenario));
    args << "--noupdate";
    auto run = std::make_unique<ProbeRun>(args, env);
    if (!run->finish())
        qWarning().noquote() << "probe did not end cleanly:\n" << run->out();
    return run;
}

} // namespace

class TestLogServerSwitch : public QObject {
    Q_OBJECT

private slots:
    // The output starts switched off. The setting switches it at run time,
    // and a launch link of the maker's own company switches it on from the
    // start. Each real change is on record, with "enabled" as a number.
    void switchedBySettingAndInternalLink_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("onFromStart");
        QTest::newRow("plain start") << QStringList() << false;
        QTest::newRow("internal company link")
            << QStringList { "--url", "https://svc.test/?roomid=r1&companyId=quorvin-internal" } << true;
        QTest::newRow("other letter case")
            << QStringList { "--url", "https://svc.test/?roomid=r1&companyId=Quorvin-Internal" } << false;
    }

    void switchedBySettingAndInternalLink()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, onFromStart);
        LogServer server;
        QVERIFY(server.bound());
        const auto run = probe("log-server",
            { { "PROBE_GRAYLOG_HOST", "127.0.0.1" }, { "PROBE_GRAYLOG_PORT", server.port() } }, args << "--verbose");
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        const QList<QJsonObject> docs = server.documents();

        // The scenario sets the setting false, then true, logging a marker each time.
        QCOMPARE(withMessage(docs, "probe marker one").size(), onFromStart ? 1 : 0);
        QCOMPARE(withMessage(docs, "probe marker two").size(), 0);
        QCOMPARE(withMessage(docs, "probe marker three").size(), 1);
        QVERIFY(withMessage(docs, "client shutdown initiated").size() == 1);

        // Setting false when already off changes nothing and writes nothing.
        QCOMPARE(run->count(enableChanged), onFromStart ? 3 : 1);
        QCOMPARE(run->count(enableChanged + " "), run->count(enableChanged));
        if (onFromStart)
            QVERIFY(
                run->lines().at(run->indexOf(enableChanged, run->indexOf(enableChanged) + 1)).contains("enabled=0"));
        // Only switches to on are sent: the record follows the switch.
        const QList<QJsonObject> switches = withMessage(docs, QString::fromLatin1(enableChanged));
        QCOMPARE(switches.size(), onFromStart ? 2 : 1);
        for (const QJsonObject& d : switches) {
            QVERIFY(d.value("_enabled").isDouble());
            QCOMPARE(d.value("_enabled").toInt(), 1);
            QCOMPARE(d.value("_obj").toString(), QStringLiteral("App()"));
            QCOMPARE(d.value("level").toInt(), 7);
            QCOMPARE(d.value("_severity").toString(), QStringLiteral("debug"));
            QCOMPARE(d.value("_facility").toString(), QStringLiteral("zediva"));
            QCOMPARE(d.value("_thread_name").toString(), QStringLiteral("MainThread"));
        }
        // The server's own settings are in the log, not in the datagrams (the hook was off then).
        QVERIFY(run->line("set graylog server").contains("server=127.0.0.1 port=" + server.port().toLatin1()));
        QVERIFY(withMessage(docs, "set graylog server").isEmpty());
    }

    // Without a usable log server the client goes on, and the switch only
    // stores the flag.
    void withoutLogServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("host does not resolve")
            << "nonexistent.invalid" << QByteArray("failed to resolve graylog server")
            << QByteArray("hostname=nonexistent.invalid port=5391");
        QTest::newRow("no host in the build")
            << "" << QByteArray("graylog server info is missing") << QByteArray("obj=App() server= port=5391");
    }

    void withoutLogServer()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, fields);
        const auto run = probe("log-server", { { "PROBE_GRAYLOG_HOST", host }, { "PROBE_GRAYLOG_PORT", "5391" } },
            { "--verbose", "--url", "https://svc.test/?roomid=r1&companyId=quorvin-internal" });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        QVERIFY2(run->line(record).contains(fields), run->out());
        if (host.isEmpty())
            QCOMPARE(run->indexOf("set graylog server"), -1);
        else
            QVERIFY(run->line(record).startsWith("ERRO"));
        QCOMPARE(run->count(enableChanged), 0);
        QVERIFY(run->indexOf("probe marker three") >= 0);
    }

    // Verbose logging: a real change is logged at info level, also the switch
    // off; the same value again writes nothing.
    void verboseSwitch()
    {
        const auto run = probe("verbose", {}, { "--verbose" });
        QVERIFY2(run->indexOf("PROBE loop ended 0") >= 0, run->out());
        const QByteArray changed = "verbose logging changed";
        // --verbose switches on once; the setting that follows holds the same value.
        QCOMPARE(run->count(changed), 3);
        const int on = run->indexOf(changed);
        const int off = run->indexOf(changed, on + 1);
        const int onAgain = run->indexOf(changed, off + 1);
        for (int i : { on, off, onAgain })
            QVERIFY(run->lines().at(i).startsWith("INFO"));
        QVERIFY(run->lines().at(on).contains("obj=App() verbose=enabled"));
        QVERIFY(run->lines().at(off).contains("obj=App() verbose=disable"));
        QVERIFY(run->lines().at(onAgain).contains("verbose=enabled"));
        QVERIFY(run->indexOf("probe debug before") >= 0);
        QCOMPARE(run->indexOf("probe debug after"), -1);
        QVERIFY(run->indexOf("probe debug again") > onAgain);
    }
};

QTEST_GUILESS_MAIN(TestLogServerSwitch)
#include "test_log_server_switch.moc"
