/*
 * Checks small helper functions against fixed expectations, from environment flags and build data
 * to key names, folders and the link pattern. A slot whose name ends in _data fills a table, and
 * Qt Test runs the slot of the same name without that suffix once per row, so a new case there is
 * just a new row. The folder checks need XDG_DATA_HOME in the environment, and the expected system
 * name lets the program pass on Linux only.
 */
#include "utils/build_info.h"
#include "utils/byte_order.h"
#include "utils/constants.h"
#include "utils/environment.h"
#include "utils/keys.h"
#include "utils/os_names.h"
#include "utils/paths.h"
#include "utils/time_text.h"

#include <QtTest>

class TestUtilsMisc : public QObject {
    Q_OBJECT

private slots:
    void envFlag_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Tells an empty variable from a missing one: the '' row and the "unset" row hold equal
        // values and differ only here.
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("expected");
        for (const char* v : { "TRUE", "True", "true", "1", "ON", "On", "on" })
            QTest::newRow(v) << QByteArray(v) << true << true;
        // Near misses count as off, among them accepted words with a space before or after, so
        // trimming the value would break these rows. The quotes in the row name keep spaces and
        // the empty value visible in the output.
        for (const char* v : { "yes", "2", "", "0", "false", " 1", "true " })
            QTest::newRow(qPrintable(QString("'%1'").arg(v))) << QByteArray(v) << true << false;
        QTest::newRow("unset") << QByteArray() << false << false;
    }
    void envFlag()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, set);
        QFETCH(bool, expected);
        const char* name = "OSTREL_TEST_FLAG";
        // The variable belongs to the process and outlives a row, so the "unset" row has to remove
        // what the row before it wrote.
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
        QCOMPARE(utils::isEnvFlagSet(name), expected);
    }

    void appNameWithChannel()
    {
        QCOMPARE(utils::appNameWithChannel("ostrel", "production"), QString("ostrel"));
        // Case matters: only the exact "production" leaves the name bare, and "Production" is
        // appended like any other channel.
        QCOMPARE(utils::appNameWithChannel("ostrel", "Production"), QString("ostrel-Production"));
        QCOMPARE(utils::appNameWithChannel("ostrel", "dev"), QString("ostrel-dev"));
        QCOMPARE(utils::appNameWithChannel(), utils::appNameWithChannel(utils::appName(), utils::environment()));
    }

    void buildInformation()
    {
        QCOMPARE(utils::appName(), std::string("ostrel"));
        // Ties the version to the build number: build 57 has to read 3.57.
        QCOMPARE(QString::fromStdString(utils::version()), QString("3.%1").arg(utils::buildNumber()));
        QVERIFY(!utils::gitDescribe().empty());
        // The environment is escaped so that a dot or plus in it counts as plain text, and the
        // anchors tie the pattern to the whole name.
        QVERIFY(QRegularExpression("^ostrel_app_[0-9a-f]{32}_mutex_"
            + QRegularExpression::escape(QString::fromStdString(utils::environment())) + "$")
                    .match(QString::fromStdString(utils::appMutexName()))
                    .hasMatch());
        QCOMPARE(utils::osName(), std::string("linux"));
    }

    void sameOs_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("expected");
        QTest::newRow("win/windows") << "win"
                                     << "windows" << true;
        QTest::newRow("case matters") << "Win"
                                      << "win" << false;
        QTest::newRow("osx/mac") << "osx"
                                 << "mac" << true;
        QTest::newRow("win/mac") << "win"
                                 << "mac" << false;
        // Equal names match without being one of the aliases above.
        QTest::newRow("equal unknown") << "linux"
                                       << "linux" << true;
    }
    void sameOs()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, expected);
        QCOMPARE(utils::sameOs(a.toStdString(), b.toStdString()), expected);
    }

    void keyName_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("modifier");
        QTest::newRow("control") << int(Qt::Key_Control) << "Ctrl" << int(Qt::ControlModifier);
        QTest::newRow("shift") << int(Qt::Key_Shift) << "Shift" << int(Qt::ShiftModifier);
        QTest::newRow("alt") << int(Qt::Key_Alt) << "Alt" << int(Qt::AltModifier);
        QTest::newRow("meta") << int(Qt::Key_Meta) << "Meta" << int(Qt::MetaModifier);
        // Qt numbers the function keys in sequence from Key_F1, 0x01000030, so F32 lies 31 further
        // on, at 0x0100004F. Unlike the four keys above, it carries no modifier.
        QTest::newRow("F32 is Fn") << 0x0100004F << "FN" << 0;
        QTest::newRow("A") << int(Qt::Key_A) << "A" << 0;
        QTest::newRow("F5") << int(Qt::Key_F5) << "F5" << 0;
    }
    void keyName()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QFETCH(int, modifier);
        QCOMPARE(utils::keyName(key), name);
        QCOMPARE(int(utils::modifierForKey(key)), modifier);
    }

    void folders()
    {
        // run_isolated.sh gives every test its own XDG_DATA_HOME
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // With an empty value the path expected below would start at the root, so the slot ends
        // here instead.
        QVERIFY(!data.isEmpty());
        QCOMPARE(utils::appDataDir(), data + "/" + utils::appNameWithChannel());
        // An empty relative path gives the folder itself, with no slash at the end.
        QCOMPARE(utils::appDataPath(""), utils::appDataDir());
        QCOMPARE(utils::appDataPath("logs"), utils::appDataDir() + "/logs");
        QVERIFY(!QFileInfo::exists(utils::appDataDir())); // nothing creates folders
        QCOMPARE(utils::applicationDir(), QCoreApplication::applicationDirPath());
    }

    void byteOrder()
    {
        // Four different bytes make any swap visible. Network order puts the most significant byte
        // first, so memory has to hold 01 02 03 04 whatever the host's own order.
        const std::uint32_t host = 0x01020304;
        const std::uint32_t net = utils::htonl(host);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&net);
        QCOMPARE(int(bytes[0]), 1);
        QCOMPARE(int(bytes[3]), 4);
        QCOMPARE(utils::ntohl(net), host);
    }

    void currentTimeString()
    {
        QVERIFY(QRegularExpression("^\\d{2}:\\d{2}:\\d{3}$").match(utils::currentTimeString()).hasMatch());
    }

    void linkPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("match");
        QTest::newRow("http with query and fragment") << "see http://a.b/c?d=e#f now"
                                                      << "http://a.b/c?d=e#f";
        QTest::newRow("https with port") << "https://x.org:8080/p"
                                         << "https://x.org:8080/p";
        // The full stop that ends the sentence is expected as part of the match.
        QTest::newRow("www") << "go to www.example.com."
                             << "www.example.com.";
        QTest::newRow("mail") << "user@host.tld"
                              << "user@host.tld";
        // An empty expectation means no match: captured(0) then returns a null QString, which
        // compares equal to an empty one.
        QTest::newRow("plain words") << "just some words"
                                     << "";
        QTest::newRow("scheme alone") << "abc:"
                                      << "";
    }
    void linkPattern()
    {
        QFETCH(QString, text);
        QFETCH(QString, match);
        // An invalid pattern matches nothing, which would let the rows that expect no match pass.
        QVERIFY(constants::linkRegex.isValid());
        QCOMPARE(constants::linkRegex.match(text).captured(0), match);
    }
};

QTEST_MAIN(TestUtilsMisc)
#include "test_utils_misc.moc"
