// Reading a launch link, without any socket: what it asks for, or why it is
// refused.
#include "service/launch_link.h"

#include <QtTest>

namespace {

// Base64 is plain ASCII, so Latin-1 loses nothing. The text is not percent-encoded: a '+' or '/'
// in it would go into a link as it stands.
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestLaunchLink : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        // Refusal and tokenBase64Size are compared for each row. Host, port, room and token are
        // compared only for accepted links, so refused rows just carry fillers there.
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QByteArray>("token");
        // Length of the Base64 text after percent-decoding, or -1 if the token did not come from a
        // token item.
        QTest::addColumn<int>("tokenBase64Size");

        const QByteArray secret = "secret-one";
        // Ten bytes make 16 Base64 characters, so t.size() is 16 in the rows below.
        const QString t = b64(secret);
        // Bytes whose Base64 holds '+', '/' and '=', percent-encoded as a web page sends them.
        const QByteArray awkward("\xfb\xef\xbe\xff\xff\xff", 6);
        // Six bytes make eight Base64 characters, four '+' and four '/', which percent-encoding
        // turns into 24.
        const QString awkwardEncoded = QString::fromLatin1(awkward.toBase64().toPercentEncoding());

        // Accepted, although host and room are empty and the port is 0: callers can't take
        // acceptance to mean there is a host.
        QTest::newRow("empty link asks for nothing")
            << "" << int(LaunchLink::Accepted) << "" << 0 << "" << QByteArray() << -1;
        QTest::newRow("no port means 1100") << "https://svc.test/?roomid=r1&token=" + t << int(LaunchLink::Accepted)
                                            << "svc.test" << 1100 << "r1" << secret << t.size();
        // The losing spelling comes first in the link, so the choice goes by name and not by
        // position.
        QTest::newRow("roomid wins over roomId")
            << "https://svc.test:7/?roomId=r2&roomid=r1&token=" + t << int(LaunchLink::Accepted) << "svc.test" << 7
            << "r1" << secret << t.size();
        QTest::newRow("roomId alone") << "https://svc.test:7/?roomId=r2&token=" + t << int(LaunchLink::Accepted)
                                      << "svc.test" << 7 << "r2" << secret << t.size();
        QTest::newRow("no token item") << "https://svc.test/?roomid=r1" << int(LaunchLink::Accepted) << "svc.test"
                                       << 1100 << "r1" << QByteArray() << -1;
        // The expected size is 8, the decoded length, and not the 24 characters in the link.
        QTest::newRow("percent-encoded Base64")
            << "https://svc.test/?token=" + awkwardEncoded << int(LaunchLink::Accepted) << "svc.test" << 1100 << ""
            << awkward << awkward.toBase64().size();
        // The same bytes as above, but with size -1, since no Base64 was read.
        QTest::newRow("hex token") << "https://svc.test/?tokenhex=" + QString::fromLatin1(awkward.toHex())
                                   << int(LaunchLink::Accepted) << "svc.test" << 1100 << "" << awkward << -1;
        // Here too the loser comes first, and the size of 16 shows which item was used.
        QTest::newRow("token wins over tokenhex")
            << "https://svc.test/?tokenhex=" + QString::fromLatin1(awkward.toHex()) + "&token=" + t
            << int(LaunchLink::Accepted) << "svc.test" << 1100 << "" << secret << t.size();
        // %74 is 't', so keys have to be compared after decoding.
        QTest::newRow("percent-encoded key is the same key")
            << "https://svc.test/?%74oken=" + t << int(LaunchLink::Accepted) << "svc.test" << 1100 << "" << secret
            << t.size();
        // The host must come back as typed and not in its "xn--" form.
        QTest::newRow("unicode host stays decoded")
            << QString::fromUtf8("https://bücher.de/?token=") + t << int(LaunchLink::Accepted)
            << QString::fromUtf8("bücher.de") << 1100 << "" << secret << t.size();

        // The port is far above 65535, so QUrl itself rejects the link.
        QTest::newRow("invalid url") << "https://svc.test:99999999/?token=" + t << int(LaunchLink::InvalidUrl) << ""
                                     << 0 << "" << QByteArray() << -1;
        // "%25%25" decodes to "%%". Neither character belongs to the Base64 alphabet, so no bytes
        // result, yet the size of 2 is still reported with the refusal.
        QTest::newRow("token decodes to nothing")
            << "https://svc.test/?token=%25%25" << int(LaunchLink::InvalidToken) << "" << 0 << "" << QByteArray() << 2;
        // 'z' is not a hex digit, so nothing is decoded. The refusal differs from the Base64 one,
        // and the size stays -1.
        QTest::newRow("hex token decodes to nothing")
            << "https://svc.test/?tokenhex=zz" << int(LaunchLink::InvalidHexToken) << "" << 0 << "" << QByteArray()
            << -1;
    }

    void parse()
    {
        QFETCH(QString, link);
        QFETCH(int, refusal);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, room);
        QFETCH(QByteArray, token);
        QFETCH(int, tokenBase64Size);

        const LaunchLink parsed = LaunchLink::parse(QUrl(link));
        QCOMPARE(int(parsed.refusal), refusal);
        QCOMPARE(parsed.tokenBase64Size, tokenBase64Size);
        // A refusal message exists exactly when the link is refused.
        QCOMPARE(QString::fromLatin1(parsed.refusalMessage()).isEmpty(), parsed.accepted());
        // A refused link promises nothing about the remaining fields.
        if (!parsed.accepted())
            return;
        QCOMPARE(parsed.host, host);
        QCOMPARE(parsed.port, port);
        QCOMPARE(parsed.room, room);
        QCOMPARE(parsed.token, token);
    }

    // Links that parse but could never reach a service are refused with the
    // reason, and the reason never carries the token.
    void unusableLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("problem");
        const QString t = b64("secret-one");
        QTest::newRow("local file") << "file:///join?roomid=r1&token=" + t << "local file";
        // Having a host does not help: the file scheme alone is enough for the refusal.
        QTest::newRow("local file with a host") << "file://svc.test/join?token=" + t << "local file";
        // Such a URL has no "//" part and so no host, which is the reason reported, not the
        // scheme.
        QTest::newRow("script") << "javascript:alert(1)?token=" + t << "no meeting-service host";
        QTest::newRow("no host") << "https:///?roomid=r1&token=" + t << "no meeting-service host";
        // An explicit 0 is refused, whereas a missing port becomes 1100.
        QTest::newRow("port 0") << "https://svc.test:0/?roomid=r1&token=" + t << "port 0";
    }

    void unusableLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, problem);
        const LaunchLink parsed = LaunchLink::parse(QUrl(link));
        // Unusable is kept apart from InvalidUrl: QUrl can read these links, but they lead to no
        // service.
        QCOMPARE(int(parsed.refusal), int(LaunchLink::Unusable));
        QVERIFY2(parsed.problem.contains(problem), qPrintable(parsed.problem));
        // Looks for the token both decoded and in the Base64 form the link carried.
        QVERIFY(!parsed.problem.contains(QStringLiteral("secret")));
        QVERIFY(!parsed.problem.contains(b64("secret-one")));
    }
};

// Parsing needs neither an event loop nor an application object.
QTEST_APPLESS_MAIN(TestLaunchLink)
#include "test_launch_link.moc"
