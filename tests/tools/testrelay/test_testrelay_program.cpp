// The testrelay program on its own: it says where it listens, answers a
// stream request with its welcome and status, pings and answers pings,
// refuses a wrong token, forwards a publisher's frames to the subscribers of
// the same stream (from a keyframe on unless told otherwise), holds no frames
// while it serves for long, and ends cleanly on SIGTERM with streams open.

#include "../../libtesk/support/relay_streams.h"
#include "../../libtesk/support/sanitized_build.h"
#include "../support/tool_program.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"
#include "wire/utils_protobuf.h"

#include "marlix/marlixMain.pb.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace relay_streams;

// No test passes this token to the program, so it has to equal the one testrelay accepts when none
// is given on its command line.
const char* const kToken = "owl-tremor-quiltax";

class Relay : public ToolProgram {
public:
    // Port 0 lets the system pick a free port, so parallel runs do not collide; port() reads the
    // chosen one back from the output.
    explicit Relay(QStringList args = {})
        : ToolProgram(QStringLiteral(TESTRELAY_PROGRAM), QStringList { "--port", "0" } + args)
    {
    }
    // Blocks until the line is printed, so a client built from it cannot connect too early. Later
    // calls search the kept output again and get the same number; -1 after 10 s without the line.
    int port() { return number(QStringLiteral("listening on (\\d+)")); }
    QUrl url(const QString& streamId)
    {
        return QUrl(QStringLiteral("x://127.0.0.1:%1/%2?sniname=localhost").arg(port()).arg(streamId));
    }
    // Resident memory in kB, from the kernel's view of the process.
    qint64 residentKb()
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process().processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // A line such as "VmRSS:   5120 kB" loses its six-character label, is trimmed and cut at
        // the first space, which leaves 5120. Without such a line the result is -1, as when the
        // file cannot be opened.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }
};

// A client that speaks the relay's protocol by hand, with the client's framing.
class RawClient {
public:
    explicit RawClient(int port)
    {
        // sslConfiguration() returns a copy, so the changed one has to be set back, and before the
        // connect, for the handshake to trust the test CA.
        QSslConfiguration tls = socket.sslConfiguration();
        tls.setCaCertificates(testCa());
        socket.setSslConfiguration(tls);
        // Only starts connecting; callers wait with waitForEncrypted(). The certificate is checked
        // against "localhost", since the address is a bare IP.
        socket.connectToHostEncrypted(
            QStringLiteral("127.0.0.1"), static_cast<quint16>(port), QStringLiteral("localhost"));
    }
    void send(const marlix::MarlixMsgFromClient& msg)
    {
        QByteArray bytes;
        // A failed QVERIFY returns from this helper only: nothing is written, the test is marked
        // failed, and the caller still runs on.
        QVERIFY(utils::serializeProtobufMsg(bytes, msg));
        socket.write(bytes);
    }
    void request(const std::string& streamId, const std::string& token)
    {
        marlix::MarlixMsgFromClient msg;
        msg.mutable_accessinfo()->set_accesstoken(token);
        // The relay repeats this id in its reply, where exchangeWithARawClient compares it.
        msg.mutable_accessinfo()->set_requestid("raw/7");
        msg.mutable_streamrequest()->set_streamid(streamId);
        msg.mutable_streamrequest()->set_clientid("raw-client-000000001");
        msg.mutable_streamrequest()->mutable_capabilities()->set_marlixpings(true);
        send(msg);
    }
    // The next message, or false after 5 s.
    bool next(marlix::MarlixMsgFromServer& msg)
    {
        QElapsedTimer t;
        t.start();
        // One read can bring several messages or part of one, so the rest stays in the buffer for
        // the next call. A wait without data goes on only while the socket is connected; after a
        // disconnect the loop ends early instead of using up the 5 s.
        do {
            buffer += socket.readAll();
            if (utils::extractProtobufMsg(buffer, msg))
                return true;
        } while (
            t.elapsed() < 5000 && (socket.waitForReadyRead(100) || socket.state() == QAbstractSocket::ConnectedState));
        // One last look, for bytes that came in during the final wait or just before the
        // connection closed.
        buffer += socket.readAll();
        return utils::extractProtobufMsg(buffer, msg);
    }

    QSslSocket socket;
    QByteArray buffer;
};

} // namespace

// Each test starts its own relay process, so connection numbers and streams begin afresh. When a
// check fails and returns early, the ToolProgram destructor kills the process.
class TestTestrelayProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MarlixStream::registerType();
        MarlixStream::setAccessToken(QString::fromLatin1(kToken));
    }

    // Request, welcome, 105 with the request's id, the relay's own pings, and
    // a pong to ours.
    void exchangeWithARawClient()
    {
        Relay relay({ "--relay-ping-ms", "100" });
        RawClient c(relay.port());
        QVERIFY2(c.socket.waitForEncrypted(10000), qPrintable(c.socket.errorString()));
        c.request("room/raw", kToken);

        marlix::MarlixMsgFromServer msg;
        QVERIFY(c.next(msg));
        QVERIFY(msg.has_welcome());
        QCOMPARE(msg.welcome().version(), std::string("1.2"));
        QCOMPARE(msg.welcome().env(), std::string("loop"));
        QCOMPARE(msg.welcome().name(), std::string("testrelay-1"));
        QVERIFY(c.next(msg));
        QVERIFY(msg.has_streamstatus());
        QCOMPARE(msg.streamstatus().streamid(), std::string("room/raw"));
        QCOMPARE(msg.replyinfo().statuscode(), common::MARLIX_STREAM_CREATED);
        QCOMPARE(msg.replyinfo().requestid(), std::string("raw/7"));

        // About ten pings a second, each with a fresh payload.
        QElapsedTimer t;
        t.start();
        std::vector<std::string> payloads;
        while (payloads.size() < 5) {
            QVERIFY(c.next(msg));
            QCOMPARE(msg.ping().type(), marlix::PING);
            // A message that carries no ping reads as an empty payload, so this also fails on any
            // other kind of message.
            QCOMPARE(msg.ping().payload().size(), std::size_t(4));
            QVERIFY(std::abs(msg.ping().marlixtimestamp() - QDateTime::currentMSecsSinceEpoch()) < 5000);
            payloads.push_back(msg.ping().payload());
        }
        // Five pings have four gaps of 100 ms between them, about 400 ms; the lower bound allows
        // for jitter, the upper for a slow machine.
        QVERIFY2(t.elapsed() >= 300 && t.elapsed() < 3000, QByteArray::number(t.elapsed()));
        // std::unique drops only neighbouring duplicates, hence the sort. Payloads b, a, b, c, a
        // become a, a, b, b, c and count as 3; only five equal ones fail.
        std::sort(payloads.begin(), payloads.end());
        QVERIFY(std::unique(payloads.begin(), payloads.end()) - payloads.begin() > 1);

        marlix::MarlixMsgFromClient ping;
        ping.mutable_ping()->set_type(marlix::PING);
        ping.mutable_ping()->set_clienttimestamp(1234);
        ping.mutable_ping()->set_payload("abc");
        c.send(ping);
        const qint64 sent = QDateTime::currentMSecsSinceEpoch();
        // The relay's own pings keep coming every 100 ms and may arrive before the pong, so they
        // are skipped.
        do
            QVERIFY(c.next(msg));
        while (msg.ping().type() != marlix::PONG);
        QCOMPARE(msg.ping().clienttimestamp(), qint64(1234));
        QCOMPARE(msg.ping().payload(), std::string("abc"));
        QVERIFY(std::abs(msg.ping().marlixtimestamp() - sent) < 5000);
        QVERIFY(relay.stop());
    }

    // Each stream request is a line with its connection and stream, so that
    // a client's reconnects can be counted from outside.
    void logsEachRequest()
    {
        Relay relay({ "--log-requests" });
        RawClient first(relay.port());
        QVERIFY(first.socket.waitForEncrypted(10000));
        first.request("room/one", kToken);
        // match() waits on the program's output and does not drive this socket, so the request has
        // to be written out first.
        QVERIFY(first.socket.waitForBytesWritten(5000));
        QVERIFY(relay.match(QStringLiteral("request 0 room/one\n")).hasMatch());
        RawClient second(relay.port());
        QVERIFY(second.socket.waitForEncrypted(10000));
        second.request("room/one", kToken);
        QVERIFY(second.socket.waitForBytesWritten(5000));
        QVERIFY(relay.match(QStringLiteral("request 1 room/one\n")).hasMatch());
        // Counted only after the second line was seen, so a late line cannot make the count too
        // low.
        QCOMPARE(relay.count(QStringLiteral("request ")), 2);
        QVERIFY(relay.stop());
    }

    void refusesAWrongToken()
    {
        Relay relay;
        RawClient c(relay.port());
        QVERIFY(c.socket.waitForEncrypted(10000));
        c.request("room/raw", "not-the-token");
        marlix::MarlixMsgFromServer msg;
        QVERIFY(c.next(msg));
        QCOMPARE(msg.replyinfo().statuscode(), common::MARLIX_STREAM_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(c.socket.state(), QAbstractSocket::UnconnectedState, 5000);
        // The error was the last message. With the socket closed, next() returns at once instead
        // of waiting 5 s.
        QVERIFY(!c.next(msg));
        QVERIFY(relay.stop());
    }

    // A subscriber that joins while the publisher sends deltas waits for the
    // next keyframe, unless gating is off.
    void forwardsToSubscribers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("firstFrame");
        // The publisher sends delta 1, keyframe 2 and delta 3; firstFrame is the number of the
        // first one the subscriber should get.
        QTest::newRow("gated") << QStringList() << 2;
        QTest::newRow("--no-gating") << QStringList { "--no-gating" } << 1;
    }
    void forwardsToSubscribers()
    {
        QFETCH(QStringList, args);
        QFETCH(int, firstFrame);
        Relay relay(args);
        QPointer<MarlixStream> up = open(relay.url(QStringLiteral("room/share")), false);
        QPointer<MarlixStream> down = open(relay.url(QStringLiteral("room/share")), true);
        QPointer<MarlixStream> elsewhere = open(relay.url(QStringLiteral("room/other")), true);
        QSignalSpy frames(down.data(), &MarlixStream::videoDataOut);
        QSignalSpy mice(down.data(), &MarlixStream::mouseStateOut);
        QSignalSpy strays(elsewhere.data(), &MarlixStream::videoDataOut);
        // All three must be live before the first frame goes out, or frame 1 could be missed for a
        // reason other than gating.
        for (MarlixStream* s : { up.data(), down.data(), elsewhere.data() })
            QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QCOMPARE(down->marlixVersion(), QStringLiteral("v1.2 (env: loop)"));
        QCOMPARE(down->marlixName(), QStringLiteral("testrelay-1"));

        up->videoDataIn(frameData(1, false));
        up->videoDataIn(frameData(2, true, 5000));
        up->videoDataIn(frameData(3, false));
        UserInputMouseState m;
        m.x = 0.25;
        m.left = true;
        up->mouseStateIn(m);
        // The mouse state was sent after the frames on the same stream, so once it is here the
        // frames can be counted without more waiting.
        QTRY_COMPARE(mice.count(), 1);
        // Gated, 4 - 2 = 2 frames arrive (2 and 3); without gating, 4 - 1 = 3.
        QCOMPARE(frames.count(), 4 - firstFrame);
        const auto first = frames.at(0).at(0).value<VideoFrameData>();
        // Rebuilds the frame as it was sent above; 100 has to match the size frameData() uses when
        // none is given.
        const VideoFrameData sent = frameData(firstFrame, firstFrame == 2, firstFrame == 2 ? 5000 : 100);
        QCOMPARE(first.frameNumber, sent.frameNumber);
        QCOMPARE(first.keyframe, sent.keyframe);
        QCOMPARE(first.data, sent.data);
        QCOMPARE(first.resolvedFrameSize(), QSize(320, 240));
        QCOMPARE(frames.last().at(0).value<VideoFrameData>().frameNumber, 3);
        QCOMPARE(mice.at(0).at(0).value<UserInputMouseState>().x, 0.25);
        QCOMPARE(strays.count(), 0);

        // SIGTERM ends it with the streams still open; they see the relay go.
        QSignalSpy upEnd(up.data(), &MarlixStream::streamDestroy);
        QVERIFY(relay.stop());
        QVERIFY(upEnd.wait(15000));
        QCOMPARE(upEnd.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Error);
        finish(down);
        finish(elsewhere);
    }

    // Forty megabytes of video through the relay leave its memory where it was.
    void holdsNoFrames()
    {
        Relay relay;
        QPointer<MarlixStream> up = open(relay.url(QStringLiteral("long")), false);
        QPointer<MarlixStream> down = open(relay.url(QStringLiteral("long")), true);
        QTRY_COMPARE_WITH_TIMEOUT(up->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(down->status(), MarlixStream::Live, 10000);
        int arrived = 0;
        connect(down.data(), &MarlixStream::videoDataOut, this, [&] { ++arrived; });
        // Being a keyframe, it passes the gating whenever the subscriber joins.
        const VideoFrameData frame = frameData(0, true, 20000);
        // A few frames in flight at a time, so that no send cap drops any.
        auto send = [&](int count) {
            const int target = arrived + count;
            int sent = arrived;
            while (arrived < target) {
                // At most 8 frames are under way: if 3 of the first 8 arrive, the next round sends
                // 3 more. Ten seconds without any arrival make send() return false.
                while (sent < target && sent - arrived < 8) {
                    up->videoDataIn(frame);
                    ++sent;
                }
                const int before = arrived;
                if (!QTest::qWaitFor([&] { return arrived > before; }, 10000))
                    return false;
            }
            return true;
        };
        // Warms the relay up, so that buffers it allocates once are already in the first reading.
        QVERIFY(send(100));
        const qint64 before = relay.residentKb();
        QVERIFY(before > 0);
        QVERIFY(send(2000));
        const qint64 grown = relay.residentKb() - before;
        // 2000 frames of 20000 bytes are about 39000 kB, so a relay that kept them would go well
        // past the limit of 16384 kB. In a sanitized build only the traffic is checked, not the
        // growth.
        if (!memoryIsTheSanitizers)
            QVERIFY2(grown < 16 * 1024, QByteArray::number(grown) + " kB more");
        finish(up);
        finish(down);
        QVERIFY(relay.stop());
    }

    void refusesBadArguments()
    {
        QProcess p;
        p.start(QStringLiteral(TESTRELAY_PROGRAM), { "--frobnicate" });
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("usage:"));

        // Keeps its port occupied until the test ends, so the relay's own listen on it must fail.
        // That exits with 1, while a usage error exits with 2.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        p.start(QStringLiteral(TESTRELAY_PROGRAM), { "--port", QString::number(taken.serverPort()) });
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot listen"));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet the spies and QTRY waits have an event
// loop.
QTEST_GUILESS_MAIN(TestTestrelayProgram)
#include "test_testrelay_program.moc"
