#include "../support/log_capture.h"
#include "../support/message_capture.h"
#include "../support/relay_streams.h"
#include "../video/codec_test_support.h"
#include "codec/video_thread_manager.h"
#include "flog/flog.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"
#include "utils/identifiers.h"
#include "wire/utils_protobuf.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

using testrelay::Misbehaviour;
using testrelay::RelayOptions;
using testrelay::StatusPolicy;
using testrelay::TestRelay;
using testrelay::TlsMode;

Q_DECLARE_METATYPE(Misbehaviour)
Q_DECLARE_METATYPE(StatusPolicy)
Q_DECLARE_METATYPE(TlsMode)

namespace {

using namespace relay_streams;

MessageCapture* capture = nullptr;

marlix::VideoFrame wireFrame(int number, bool keyframe, int bytes = 100)
{
    marlix::VideoFrame f;
    f.set_framenumber(static_cast<std::uint32_t>(number));
    f.set_codec(marlix::VP8);
    f.set_flags(keyframe ? marlix::KEYFRAME : marlix::NOFLAGS);
    f.set_framewidth(320);
    f.set_frameheight(240);
    f.set_videodata(std::string(static_cast<std::size_t>(bytes), static_cast<char>('a' + number % 26)));
    return f;
}

constexpr int kStallFrameBytes = 20000;

// Offers 12 MB of video to an upstream whose relay has stopped reading, more
// than the kernel's buffers hold; the most bytes that sat unsent in the socket.
qint64 offerIntoStall(MarlixStream* s, QSslSocket* socket)
{
    qint64 worst = 0;
    for (int i = 0; i < 600; ++i) {
        s->videoDataIn(frameData(i, i % 50 == 0, kStallFrameBytes));
        QCoreApplication::processEvents();
        worst = std::max(worst, socket->bytesToWrite() + socket->encryptedBytesToWrite());
    }
    return worst;
}

} // namespace

class TestMarlixStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MarlixStream::registerType();
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
        qRegisterMetaType<QAbstractSocket::SocketState>();
        auto hook = std::make_unique<MessageCapture>();
        capture = hook.get();
        flog::global().setLevel(flog::level::debug);
        flog::global().addHook(std::move(hook));
    }

    void init() { capture->messages.clear(); }

    void pointerStateTravelsInThousandths_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("wireX");
        QTest::addColumn<double>("back");
        QTest::newRow("inside") << 0.4567 << 456 << 0.456;
        QTest::newRow("outside") << -1.0 << -1000 << -1.0;
        QTest::newRow("edge") << 0.0 << 0 << 0.0;
        QTest::newRow("truncated toward zero") << -0.0019 << -1 << -0.001;
    }
    void pointerStateTravelsInThousandths()
    {
        QFETCH(double, x);
        UserInputMouseState s;
        s.x = x;
        s.y = x;
        s.position = QPoint(10, 20);
        marlix::MouseState wire;
        s.toMouseState(wire);
        QTEST(wire.relativex(), "wireX");
        QTEST(wire.relativey(), "wireX");
        const UserInputMouseState back(wire);
        QTEST(back.x, "back");
        QTEST(back.y, "back");
        QCOMPARE(back.position, QPoint(-1, -1));
    }

    void pointerButtons_data()
    {
        QTest::addColumn<uint>("buttons");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("other");
        QTest::newRow("none") << 0u << false << false << false;
        QTest::newRow("left and other") << 5u << true << false << true;
        QTest::newRow("right") << 2u << false << true << false;
        QTest::newRow("higher bits ignored") << (0xF8u | 2u) << false << true << false;
    }
    void pointerButtons()
    {
        QFETCH(uint, buttons);
        marlix::MouseState wire;
        wire.set_buttons(buttons);
        const UserInputMouseState s(wire);
        QTEST(s.left, "left");
        QTEST(s.right, "right");
        QTEST(s.other, "other");
        marlix::MouseState again;
        s.toMouseState(again);
        QCOMPARE(again.buttons(), buttons & 7u);
    }

    // The growing delay after soft losses, without waiting for it.
    void reconnectBackoffSequence()
    {
        ReconnectBackoff b;
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(b.next(0), 10 + 100 * i);
        }
        QCOMPARE(b.next(19), 2000 + 19);
        QCOMPARE(b.next(20), 2000); // jitter is r mod 20
        b.reset();
        QCOMPARE(b.next(7), 7);
        QCOMPARE(b.next(19), 119);
    }

    void requestCarriesStreamAndToken()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QSignalSpy requests(&relay, &TestRelay::requestReceived);
        QPointer<MarlixStream> a = open(relay.url(QStringLiteral("room%201/a%2Fb"), QString()), false);
        QCOMPARE(a->streamId(), QStringLiteral("room 1/a/b"));
        QTRY_COMPARE_WITH_TIMEOUT(a->status(), MarlixStream::Live, 10000);
        QPointer<MarlixStream> b = open(relay.url(QStringLiteral("other")), true);
        QTRY_COMPARE_WITH_TIMEOUT(b->status(), MarlixStream::Live, 10000);

        const auto& ra = relay.record(relay.connectionFor("room 1/a/b"));
        const auto& rb = relay.record(relay.connectionFor("other"));
        QCOMPARE(ra.clientId, utils::launchId());
        QCOMPARE(ra.clientId.size(), std::size_t(20));
        QCOMPARE(ra.token, std::string("owl-tremor-quiltax"));
        QVERIFY(ra.marlixPings);
        QVERIFY(!ra.contentTypeSet);
        const std::string prefix = utils::launchId() + "/";
        QVERIFY(ra.requestId.rfind(prefix, 0) == 0);
        QVERIFY(rb.requestId.rfind(prefix, 0) == 0);
        QVERIFY(std::stoi(rb.requestId.substr(prefix.size())) > std::stoi(ra.requestId.substr(prefix.size())));
        QVERIFY(ra.violations.empty());
        QCOMPARE(a->marlixVersion(), QStringLiteral("v1.2 (env: loop)"));
        QCOMPARE(a->marlixName(), QStringLiteral("testrelay-1"));

        // The same welcome again changes nothing.
        QSignalSpy version(a.data(), &MarlixStream::marlixVersionChanged);
        QSignalSpy name(a.data(), &MarlixStream::marlixNameChanged);
        relay.sendWelcome(ra.id, "1.2", "loop", "testrelay-1");
        relay.sendWelcome(ra.id, "1.3", "loop", "testrelay-1");
        QTRY_COMPARE(version.count(), 1);
        QCOMPARE(name.count(), 0);
        QCOMPARE(a->marlixVersion(), QStringLiteral("v1.3 (env: loop)"));
        finish(a);
        finish(b);
    }

    void tokenComesFromTheSetting()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        MarlixStream::setAccessToken(QStringLiteral("other-token-value"));
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("t")), true);
        QSignalSpy destroyed(s.data(), &MarlixStream::streamDestroy);
        QVERIFY(destroyed.wait(10000));
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
        QCOMPARE(relay.record(0).token, std::string("other-token-value"));
        // The relay refuses the token with a stream error.
        QCOMPARE(destroyed.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Error);
    }

    void statusPolicies_data()
    {
        QTest::addColumn<StatusPolicy>("policy");
        QTest::addColumn<MarlixStream::StreamStatus>("settled");
        QTest::addColumn<bool>("ends");
        QTest::newRow("105 makes it Live") << StatusPolicy::Created << MarlixStream::Live << false;
        QTest::newRow("105 twice stays Live") << StatusPolicy::CreatedTwice << MarlixStream::Live << false;
        QTest::newRow("no reply info changes nothing") << StatusPolicy::NoReplyInfo << MarlixStream::Starting << false;
        QTest::newRow("no answer stays Starting") << StatusPolicy::Never << MarlixStream::Starting << false;
        QTest::newRow("104 closes") << StatusPolicy::Closed << MarlixStream::Closed << true;
        QTest::newRow("1101 is an error") << StatusPolicy::Error << MarlixStream::Error << true;
        QTest::newRow("1100 is an error") << StatusPolicy::StreamTimeout << MarlixStream::Error << true;
        QTest::newRow("1102 is an error") << StatusPolicy::ClientTimeout << MarlixStream::Error << true;
    }
    void statusPolicies()
    {
        QFETCH(StatusPolicy, policy);
        QFETCH(MarlixStream::StreamStatus, settled);
        QFETCH(bool, ends);
        RelayOptions options;
        options.status = policy;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QSignalSpy closed(&relay, &TestRelay::connectionClosed);
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("s")), true);
        QSignalSpy status(s.data(), &MarlixStream::statusChanged);
        QSignalSpy destroyed(s.data(), &MarlixStream::streamDestroy);
        if (!ends) {
            QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() == 1 && relay.record(0).requested, 10000);
            // A welcome behind the relay's replies: once it shows, they have all been handled.
            relay.sendWelcome(0, "9", "marker", "");
            QTRY_COMPARE(s->marlixVersion(), QStringLiteral("v9 (env: marker)"));
            QCOMPARE(s->status(), settled);
            QCOMPARE(status.count(), settled == MarlixStream::Live ? 2 : 1);
            if (policy == StatusPolicy::NoReplyInfo)
                QVERIFY(capture->contains("stream status message does not contain reply info... this is a bug"));
            finish(s);
            QCOMPARE(destroyed.count(), 1);
            return;
        }
        // The stream closes its socket and deletes itself about 3 s later. The
        // clock starts as the close arrives, not when a poll notices it.
        QElapsedTimer sinceClose;
        QObject watch; // declared after the timer: the connection ends before the timer does
        connect(&relay, &TestRelay::connectionClosed, &watch, [&sinceClose] {
            if (!sinceClose.isValid())
                sinceClose.start();
        });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), settled, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(destroyed.wait(10000));
        QVERIFY2(sinceClose.elapsed() >= 2500, QByteArray::number(sinceClose.elapsed()));
        QCOMPARE(destroyed.at(0).at(0).value<MarlixStream::StreamStatus>(), settled);
        QCOMPARE(destroyed.at(0).at(1).toUrl(), relay.url(QStringLiteral("s")));
        QCOMPARE(relay.connectionCount(), 1); // no retry inside the object
        QTRY_VERIFY(s.isNull());
    }

    void tls_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<TlsMode>("mode");
        QTest::addColumn<QString>("sniname");
        QTest::addColumn<QString>("defaultPeer");
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<bool>("live");
        const QString server = QStringLiteral("server");
        QTest::newRow("test CA, TLS 1.2+") << server << TlsMode::Default << "" << kDefaultPeer << true << true;
        QTest::newRow("TLS 1.3 only") << server << TlsMode::Tls13 << "" << kDefaultPeer << true << true;
        QTest::newRow("TLS 1.2 GCM") << server << TlsMode::Tls12Gcm << "" << kDefaultPeer << true << true;
        QTest::newRow("TLS 1.2 CBC only") << server << TlsMode::Tls12Cbc << "" << kDefaultPeer << true << false;
        QTest::newRow("ECDSA key") << "server-ecdsa" << TlsMode::Default << "" << kDefaultPeer << true << true;
        QTest::newRow("other CA") << "wrong-ca-server" << TlsMode::Default << "" << kDefaultPeer << true << false;
        QTest::newRow("wrong name") << "wrong-name" << TlsMode::Default << "" << kDefaultPeer << true << false;
        QTest::newRow("expired") << "expired" << TlsMode::Default << "" << kDefaultPeer << true << false;
        QTest::newRow("system roots only") << server << TlsMode::Default << "" << kDefaultPeer << false << false;
        QTest::newRow("sniname overrides the default") << server << TlsMode::Default << "localhost"
                                                       << "other.test" << true << true;
        QTest::newRow("default peer checked") << server << TlsMode::Default << ""
                                              << "other.test" << true << false;
        QTest::newRow("wildcard peer never matches") << server << TlsMode::Default << ""
                                                     << "*.quorvin.example" << true << false;
    }
    void tls()
    {
        QFETCH(QString, certificate);
        QFETCH(TlsMode, mode);
        QFETCH(QString, sniname);
        QFETCH(QString, defaultPeer);
        QFETCH(bool, trustTestCa);
        QFETCH(bool, live);
        RelayOptions options;
        options.certificate = certificate;
        options.tls = mode;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("tls"), sniname), true,
            trustTestCa ? testCa() : QList<QSslCertificate>(), defaultPeer);
        QSignalSpy destroyed(s.data(), &MarlixStream::streamDestroy);
        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
            if (mode == TlsMode::Tls13)
                QCOMPARE(relay.record(0).protocol, QStringLiteral("TLSv1.3"));
            if (mode == TlsMode::Tls12Gcm)
                QCOMPARE(relay.record(0).cipher, QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"));
            finish(s);
            return;
        }
        QVERIFY(destroyed.wait(15000));
        QCOMPARE(destroyed.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Error);
        QVERIFY(!relay.record(0).requested);
    }

    // Nothing but the request leaves before the relay confirms; then frames
    // and pings flow (about one ping per 300 ms).
    void nothingFlowsBeforeLive()
    {
        RelayOptions options;
        options.status = StatusPolicy::Delayed;
        options.statusDelayMs = 500;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("up")), false);
        QTimer feed;
        int n = 0;
        connect(&feed, &QTimer::timeout, s.data(), [&] {
            s->videoDataIn(frameData(n, n % 10 == 0));
            s->mouseStateIn(UserInputMouseState());
            ++n;
        });
        feed.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QTRY_VERIFY(relay.record(0).frames.size() > 5);
        feed.stop();
        QVERIFY(capture->contains("dropping video data because of status (must be Live)"));
        QVERIFY(relay.record(0).violations.empty());
        QVERIFY(relay.record(0).frames.front().framenumber() > 0);
        QVERIFY(!relay.record(0).mice.empty());

        // About one ping per 300 ms: the middle spacing of ten, which a few
        // late ticks of a loaded machine's timers do not move.
        const std::size_t seen = relay.record(0).pingArrivalsMs.size();
        QTRY_VERIFY_WITH_TIMEOUT(relay.record(0).pingArrivalsMs.size() >= seen + 11, 15000);
        const auto pings = relay.record(0).pingArrivalsMs;
        std::vector<qint64> gaps;
        for (std::size_t i = pings.size() - 10; i < pings.size(); ++i)
            gaps.push_back(pings[i] - pings[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + 5, gaps.end());
        QVERIFY2(gaps[5] >= 250 && gaps[5] <= 400, QByteArray::number(gaps[5]));
        QVERIFY(s->latency() >= 0);
        finish(s);
    }

    // Samples are the growth of the relay's pong spacing over our ping spacing.
    void pongArithmetic()
    {
        RelayOptions options;
        options.answerPings = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("q")), true);
        s->setClock([] { return qint64(1700); });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QSignalSpy quality(s.data(), &MarlixStream::qualityChanged);
        QSignalSpy avg(s.data(), &MarlixStream::avgQualityChanged);
        const std::vector<std::pair<qint64, qint64>> pongs = { { 1000, 5000 }, { 1300, 5310 }, { 1600, 5600 },
            { 1900, 5900 }, { 2200, 6200 }, { 2500, 6500 }, { 2800, 6800 }, { 3100, 7130 } };
        for (const auto& [client, marlix] : pongs)
            relay.sendPong(0, client, marlix);
        QTRY_COMPARE(avg.count(), 7);
        // First pong only primes; then 10, -10, 0, 0, 0, 0, 30.
        QCOMPARE(avg.at(0).at(0).toDouble(), 10.0);
        QCOMPARE(avg.at(1).at(0).toDouble(), 0.0);
        QCOMPARE(avg.at(2).at(0).toDouble(), 0.0);
        QCOMPARE(avg.at(5).at(0).toDouble(), 0.0); // six samples: 10 -10 0 0 0 0
        QCOMPARE(avg.at(6).at(0).toDouble(), 20.0 / 6.0); // the first left the window
        QCOMPARE(quality.count(), 4); // 10, -10, 0, 30: unchanged samples stay quiet
        QCOMPARE(s->quality(), 30);
        QCOMPARE(s->latency(), 1700 - 3100);
        finish(s);
    }

    // A URL that names no port goes to the relay port 8888. A proxy on
    // loopback stands in for the relay, so the port is read from the CONNECT
    // line it is sent, and no socket leaves this machine.
    void urlWithoutAPortUses8888()
    {
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
        const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });
        QPointer<MarlixStream> s = open(QUrl(QStringLiteral("marlix://relay.quorvin.example/s")), true);
        QTRY_VERIFY_WITH_TIMEOUT(proxy.hasPendingConnections(), 10000);
        QTcpSocket* tunnel = proxy.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(tunnel->canReadLine(), 10000);
        QCOMPARE(tunnel->readLine(), QByteArray("CONNECT relay.quorvin.example:8888 HTTP/1.1\r\n"));
        tunnel->abort();
        finish(s);
    }

    // The stamps are the relay's: extreme ones saturate at the int's ends
    // instead of overflowing.
    void pongStampsAtTheExtremes_data()
    {
        QTest::addColumn<qint64>("client1");
        QTest::addColumn<qint64>("marlix1");
        QTest::addColumn<qint64>("client2");
        QTest::addColumn<qint64>("marlix2");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("latency");
        const qint64 top = std::numeric_limits<qint64>::max();
        const qint64 bottom = std::numeric_limits<qint64>::min();
        const int intTop = std::numeric_limits<int>::max();
        const int intBottom = std::numeric_limits<int>::min();
        QTest::newRow("ordinary") << qint64(1000) << qint64(5000) << qint64(1300) << qint64(5310) << 10 << 400;
        QTest::newRow("relay stamp leaps to the top")
            << qint64(1000) << qint64(5000) << qint64(1300) << top << intTop << 400;
        QTest::newRow("relay stamp from the top to the bottom")
            << qint64(1000) << top << qint64(1300) << bottom << intBottom << 400;
        QTest::newRow("client stamps from the bottom to the top")
            << bottom << qint64(0) << top << qint64(0) << intBottom << intBottom;
        QTest::newRow("client stamp at the bottom")
            << qint64(0) << qint64(0) << bottom << qint64(0) << intTop << intTop;
    }

    void pongStampsAtTheExtremes()
    {
        QFETCH(qint64, client1);
        QFETCH(qint64, marlix1);
        QFETCH(qint64, client2);
        QFETCH(qint64, marlix2);
        QFETCH(int, quality);
        QFETCH(int, latency);
        RelayOptions options;
        options.answerPings = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("x")), true);
        s->setClock([] { return qint64(1700); });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QSignalSpy avg(s.data(), &MarlixStream::avgQualityChanged);
        relay.sendPong(0, client1, marlix1);
        relay.sendPong(0, client2, marlix2);
        QTRY_COMPARE(avg.count(), 1);
        QCOMPARE(s->quality(), quality);
        QCOMPARE(s->avgQuality(), double(quality));
        QCOMPARE(s->latency(), latency);
        finish(s);
    }

    void relayPingsAnsweredOnlyWhenLive()
    {
        RelayOptions options;
        options.status = StatusPolicy::Never;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("p")), true);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Starting, 10000);
        relay.sendPing(0, QByteArray("\x09", 1));
        relay.sendStatus(0, common::MARLIX_STREAM_CREATED);
        const QByteArray payload("\x01\x02\x03", 3);
        relay.sendPing(0, payload);
        QTRY_COMPARE(relay.record(0).pongs.size(), std::size_t(1));
        const marlix::Ping& pong = relay.record(0).pongs.front();
        QCOMPARE(pong.type(), marlix::PONG);
        QCOMPARE(QByteArray::fromStdString(pong.payload()), payload);
        QVERIFY(pong.marlixtimestamp() > 0);
        QCOMPARE(pong.clienttimestamp(), qint64(0));
        finish(s);
    }

    void downstreamFieldMapping()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("d")), true);
        QSignalSpy frames(s.data(), &MarlixStream::videoDataOut);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        marlix::VideoFrame f = wireFrame(7, true);
        f.set_blkid(5);
        f.set_framewidth(640);
        f.set_frameheight(360);
        f.set_codec(static_cast<marlix::CodecInfo>(7));
        f.set_flags(marlix::KEYFRAME | marlix::DEBUG_FLAG);
        f.set_bitrate(123456);
        relay.publishFrame("d", f);
        marlix::VideoFrame g = wireFrame(8, false);
        g.set_flags(marlix::UNIMPORTANT);
        relay.publishFrame("d", g);
        QTRY_COMPARE(frames.count(), 2);
        const auto a = frames.at(0).at(0).value<VideoFrameData>();
        QCOMPARE(a.resolvedFrameSize(), QSize(320, 240));
        QCOMPARE(a.codec, VideoCodec::Unknown);
        QCOMPARE(a.data, QByteArray::fromStdString(f.videodata()));
        QVERIFY(a.keyframe);
        QVERIFY(a.debug);
        QCOMPARE(a.frameNumber, 7);
        QCOMPARE(a.bitrate, 123456);
        const auto b = frames.at(1).at(0).value<VideoFrameData>();
        QVERIFY(!b.keyframe);
        QVERIFY(!b.debug);
        QCOMPARE(b.codec, VideoCodec::VP8);
        QVERIFY(capture->contains("FRAME DEBUG: received video frame"));
        finish(s);
    }

    // Upstream -> relay -> downstream, both ours: frames from the first
    // keyframe on, pointer states in thousandths.
    void forwardedBetweenTwoStreams()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> up = open(relay.url(QStringLiteral("share")), false);
        QPointer<MarlixStream> down = open(relay.url(QStringLiteral("share")), true);
        QSignalSpy frames(down.data(), &MarlixStream::videoDataOut);
        QSignalSpy mice(down.data(), &MarlixStream::mouseStateOut);
        QTRY_COMPARE_WITH_TIMEOUT(up->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(down->status(), MarlixStream::Live, 10000);
        up->videoDataIn(frameData(1, false));
        up->videoDataIn(frameData(2, true, 5000));
        up->videoDataIn(frameData(3, false));
        UserInputMouseState m;
        m.x = 0.4567;
        m.left = true;
        m.other = true;
        up->mouseStateIn(m);
        QTRY_COMPARE(frames.count(), 2);
        QTRY_COMPARE(mice.count(), 1);
        const auto first = frames.at(0).at(0).value<VideoFrameData>();
        const VideoFrameData sent = frameData(2, true, 5000);
        QCOMPARE(first.frameNumber, 2);
        QCOMPARE(first.data, sent.data);
        QCOMPARE(first.bitrate, sent.bitrate);
        QCOMPARE(first.resolvedFrameSize(), QSize(320, 240));
        QVERIFY(first.keyframe);
        QCOMPARE(frames.at(1).at(0).value<VideoFrameData>().frameNumber, 3);
        const auto got = mice.at(0).at(0).value<UserInputMouseState>();
        QCOMPARE(got.x, 0.456);
        QCOMPARE(got.y, -1.0);
        QVERIFY(got.left && got.other && !got.right);

        // A pointer state reaching an upstream is refused.
        QSignalSpy upMice(up.data(), &MarlixStream::mouseStateOut);
        marlix::MouseState wire;
        wire.set_relativex(5);
        relay.sendMouse("share", wire);
        QTRY_COMPARE(mice.count(), 2);
        QVERIFY(capture->contains("upstream received a MouseState msg from marlix"));
        QCOMPARE(upMice.count(), 0);
        QVERIFY(up->totalBytesRecv() > 0);
        QCOMPARE(up->incomingBitrate(), qint64(0));
        finish(up);
        finish(down);
    }

    // The stream starts its encoder exactly while Live, and a replaced or
    // destroyed encoder is let go.
    void encoderFollowsLive()
    {
        VideoThreadManager threads(nullptr, 4);
        RelayOptions options;
        options.status = StatusPolicy::Never;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> down = open(relay.url(QStringLiteral("cam")), true);
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() == 1 && relay.record(0).requested, 10000);
        relay.confirm(0);
        QPointer<MarlixStream> up = open(relay.url(QStringLiteral("cam")), false);
        QSignalSpy decoded(down.data(), &MarlixStream::videoDataOut);
        QSignalSpy sourceChanged(up.data(), &MarlixStream::sourceChanged);
        {
            VideoEncoder gone;
            up->setSource(&gone);
        }
        QCOMPARE(up->source(), nullptr);
        VideoEncoder encoder;
        encoder.setCodec(VideoCodec::VP8);
        up->setSource(&encoder);
        up->setSource(&encoder);
        QCOMPARE(sourceChanged.count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() == 2 && relay.record(1).requested, 10000);
        QCOMPARE(up->status(), MarlixStream::Starting);
        QVERIFY(!encoder.encoder());

        const QSize size(320, 240);
        int n = 0;
        QTimer camera;
        connect(&camera, &QTimer::timeout, &encoder, [&] { encoder.present(frameOf(patternI420(size, n++), size)); });
        camera.start(40);
        QTest::qWait(200);
        relay.confirm(1);
        QTRY_COMPARE_WITH_TIMEOUT(up->status(), MarlixStream::Live, 10000);
        QVERIFY(encoder.encoder());
        QTRY_VERIFY_WITH_TIMEOUT(decoded.count() >= 3, 10000);
        const auto first = decoded.at(0).at(0).value<VideoFrameData>();
        QVERIFY(first.keyframe);
        QCOMPARE(first.codec, VideoCodec::VP8);
        QCOMPARE(first.resolvedFrameSize(), size);
        QVERIFY(relay.record(1).violations.empty());

        VideoEncoder other;
        up->setSource(&other);
        QVERIFY(!encoder.encoder());
        QVERIFY(other.encoder());
        relay.abort(1);
        QTRY_COMPARE_WITH_TIMEOUT(up->status(), MarlixStream::Error, 5000);
        QVERIFY(!other.encoder());
        camera.stop();
        finish(up);
        finish(down);
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("bytewise");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("reconnects");
        marlix::MarlixMsgFromServer one;
        *one.mutable_videoframe() = wireFrame(1, true);
        marlix::MarlixMsgFromServer two;
        *two.mutable_videoframe() = wireFrame(2, false, 300);
        QByteArray a;
        QByteArray b;
        QVERIFY(utils::serializeProtobufMsg(a, one));
        QVERIFY(utils::serializeProtobufMsg(b, two));
        QCOMPARE(testrelay::frame(two), b); // the relay's framing agrees with ours
        QTest::newRow("two in one write") << a + b << false << 2 << false;
        QTest::newRow("split over writes") << a + b << true << 2 << false;
        QTest::newRow("zero length is an empty message") << QByteArray(1, '\0') + a << false << 1 << false;
        QTest::newRow("corrupt header") << QByteArray("\x80\x80\x80", 3) << false << 0 << true;
        QTest::newRow("body does not parse") << QByteArray("\x03\xff\xff\xff", 4) + a << false << 0 << true;
    }
    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, bytewise);
        QFETCH(int, frames);
        QFETCH(bool, reconnects);
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("f")), true);
        QSignalSpy out(s.data(), &MarlixStream::videoDataOut);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        relay.sendRaw(0, bytes, bytewise);
        if (!reconnects) {
            QTRY_COMPARE(out.count(), frames);
            QCOMPARE(out.at(0).at(0).value<VideoFrameData>().frameNumber, 1);
            if (frames == 2)
                QCOMPARE(out.at(1).at(0).value<VideoFrameData>().frameNumber, 2);
            if (bytes.at(0) == '\0')
                QVERIFY(capture->contains("unprocessed msg from marlix"));
            QCOMPARE(s->status(), MarlixStream::Live);
            finish(s);
            return;
        }
        // A soft loss: the same object reconnects with an empty buffer, its
        // statistics kept.
        const qint64 received = s->totalBytesRecv();
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QVERIFY(s->totalBytesRecv() >= received);
        relay.publishFrame("f", wireFrame(9, true));
        QTRY_COMPARE(out.count(), 1);
        QCOMPARE(out.at(0).at(0).value<VideoFrameData>().frameNumber, 9);
        QCOMPARE(relay.record(1).clientId, relay.record(0).clientId);
        // The reconnect came at once: a stream that went Live resets the back-off.
        QVERIFY(relay.record(1).acceptedMs - relay.record(0).acceptedMs < 2000);
        finish(s);
    }

    void downstreamBitrate()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("b")), true);
        QSignalSpy bitrate(s.data(), &MarlixStream::incomingBitrateChanged);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        bitrate.clear();
        // One frame per 100 ms of the clock, not per tick: a loaded machine's
        // late timer would lower the rate the stream then rightly measures.
        QTimer feed;
        QElapsedTimer clock;
        clock.start();
        int n = 0;
        connect(&feed, &QTimer::timeout, &relay, [&] {
            while (n <= clock.elapsed() / 100)
                relay.publishFrame("b", wireFrame(n++, true, 12500));
        });
        feed.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(bitrate.count() >= 2, 10000);
        feed.stop();
        // 12.5 kB every 100 ms is about a megabit per second.
        QVERIFY2(
            s->incomingBitrate() > 700000 && s->incomingBitrate() < 1300000, QByteArray::number(s->incomingBitrate()));
        finish(s);
    }

    void destroyEndsWithoutDelay()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        // Before it has connected: gone at the next deferred delete.
        QPointer<MarlixStream> idle = new MarlixStream(QUrl("x://127.0.0.1:1/x"), true, kDefaultPeer, testCa());
        QSignalSpy idleEnd(idle.data(), &MarlixStream::streamDestroy);
        idle->destroy();
        idle->destroy();
        QCOMPARE(std::count(capture->messages.begin(), capture->messages.end(), std::string("destroy called")), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(idle.isNull());
        QCOMPARE(idleEnd.count(), 1);
        QCOMPARE(idleEnd.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Disconnected);

        // Live: closes gracefully and goes without the 3 s delay.
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("x")), true);
        QSignalSpy end(s.data(), &MarlixStream::streamDestroy);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QElapsedTimer t;
        t.start();
        s->destroy();
        QVERIFY(end.wait(5000));
        QVERIFY(t.elapsed() < 2000);
        QCOMPARE(end.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Disconnected);
        QTRY_VERIFY(relay.record(0).closed);
        QCOMPARE(relay.connectionCount(), 1);
    }

    void relayDropIsAnError()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("x")), true);
        QSignalSpy end(s.data(), &MarlixStream::streamDestroy);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QElapsedTimer t;
        t.start();
        relay.abort(0);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Error, 5000);
        QVERIFY(end.wait(10000));
        QVERIFY2(t.elapsed() >= 2500, QByteArray::number(t.elapsed()));
        QCOMPARE(end.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Error);
        QCOMPARE(relay.connectionCount(), 1);
    }

    // A relay that stops reading cannot make us buffer without bound: frames
    // are dropped and sending resumes at a keyframe.
    void stalledRelayBoundsTheSendQueue()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stall")), false);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        relay.pauseReading(0, true);
        QSslSocket* socket = s->findChild<QSslSocket*>();
        QVERIFY(socket);
        const qint64 worst = offerIntoStall(s, socket);
        // 12 MB offered; the queue stays near the cap.
        QVERIFY2(worst <= MarlixStream::kSendCapBytes + 2 * kStallFrameBytes, QByteArray::number(worst));
        QVERIFY(capture->contains("relay is not taking our data, dropping video until the next keyframe"));
        relay.pauseReading(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(socket->bytesToWrite() + socket->encryptedBytesToWrite(), qint64(0), 10000);
        // What the stall held may still be on its way to the relay when our
        // side has written it all, so the relay's count says nothing yet: the
        // keyframe arrives last, and the inter frame before it never.
        s->videoDataIn(frameData(1000, false));
        s->videoDataIn(frameData(1001, true));
        QTRY_VERIFY(!relay.record(0).frames.empty() && relay.record(0).frames.back().framenumber() == 1001u);
        for (const auto& frame : relay.record(0).frames)
            QVERIFY(frame.framenumber() != 1000u);
        finish(s);
    }

    // A consumer that takes no more frames holds the stream's reading: no
    // frame is dispatched meanwhile, what the relay sends backs up in TCP
    // (however long the hold, that is no silent relay), and once released
    // every frame follows in order.
    void heldReadingBacksUpTheRelayAndLosesNothing()
    {
        RelayOptions options;
        options.keyframeGating = false;
        options.subscriberCap = 256 * 1024 * 1024;
        options.recordFrames = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("held")), true);
        // This hold is one the stream keeps for as long as it lasts. Publishing
        // blocks this thread, the stream's too, for as long as a loaded
        // machine takes: no silence limit runs out before it is done.
        MarlixStream::Timings timings;
        timings.holdLimitMs = 3600 * 1000;
        timings.silenceLimitMs = 3600 * 1000;
        s->setTimings(timings);
        QList<quint32> numbers;
        connect(s.data(), &MarlixStream::videoDataOut, this,
            [&](const VideoFrameData& d) { numbers << quint32(d.frameNumber); });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        const int id = relay.connectionFor("held");
        QObject consumer;
        s->holdReading(&consumer);
        QVERIFY(s->isReadingHeld());
        // More than the kernel's and Qt's buffers hold between us.
        const int frames = 2000;
        for (int n = 0; n < frames; ++n)
            relay.publishFrame("held", wireFrame(n, n % 100 == 0, 20000));
        QSslSocket* relaySide = relay.socket(id);
        QVERIFY(relaySide);
        QTRY_VERIFY_WITH_TIMEOUT(
            relaySide->bytesToWrite() + relaySide->encryptedBytesToWrite() > 8 * 1024 * 1024, 10000);
        QSslSocket* ours = s->findChild<QSslSocket*>();
        QVERIFY(ours);
        QTRY_VERIFY_WITH_TIMEOUT(ours->bytesAvailable() > 0, 10000);
        // Only now that the relay's bytes wait at our door: held past several
        // short silence limits, the stream still waits for us.
        timings.silenceLimitMs = 500;
        s->setTimings(timings);
        const std::size_t pings = relay.record(id).pingStamps.size();
        // The pings come every 300 ms; a loaded machine may take far longer.
        QTRY_VERIFY_WITH_TIMEOUT(relay.record(id).pingStamps.size() >= pings + 8, 30000);
        QVERIFY(numbers.isEmpty());
        QCOMPARE(relay.connectionCount(), 1);
        QVERIFY(!capture->contains("no data from marlix, reconnecting"));
        QVERIFY(relaySide->bytesToWrite() + relaySide->encryptedBytesToWrite() > 8 * 1024 * 1024);

        s->releaseReading(&consumer);
        QVERIFY(!s->isReadingHeld());
        // 2,000 frames of a backed-up relay: a sanitizer build on a loaded
        // machine takes half a minute over them.
        QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), frames, 90000);
        for (int n = 0; n < frames; ++n)
            QCOMPARE(numbers.at(n), quint32(n));
        QCOMPARE(relay.connectionCount(), 1);
        finish(s);
    }

    // Destroyed while the relay takes nothing: the socket cannot finish
    // closing, so it is aborted about 3 s later and the stream goes.
    void stuckCloseIsAborted()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stuck")), false);
        QSignalSpy end(s.data(), &MarlixStream::streamDestroy);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        relay.pauseReading(0, true);
        QSslSocket* socket = s->findChild<QSslSocket*>();
        QVERIFY(socket);
        offerIntoStall(s, socket);
        QVERIFY(socket->bytesToWrite() + socket->encryptedBytesToWrite() > 0);
        QElapsedTimer t;
        t.start();
        s->destroy();
        QCOMPARE(socket->state(), QAbstractSocket::ClosingState);
        QVERIFY(end.wait(10000));
        QVERIFY2(t.elapsed() >= 2500, QByteArray::number(t.elapsed()));
        QVERIFY(capture->contains("aborting connection"));
        QCOMPARE(end.at(0).at(0).value<MarlixStream::StreamStatus>(), MarlixStream::Disconnected);
    }

    // A relay that stalls before the stream is Live (no TLS answer, no
    // "created") is dropped and redialled by the same object, as a silent one.
    // Its pings and its welcome show only that the relay is there, not that
    // the stream works.
    void stalledStartIsASoftLoss_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<StatusPolicy>("policy");
        QTest::addColumn<int>("relayPingMs"); // 0: the relay does not ping
        QTest::addColumn<MarlixStream::StreamStatus>("stalledIn");
        QTest::newRow("TLS handshake never answered")
            << Misbehaviour::SilentTls << StatusPolicy::Created << 0 << MarlixStream::Starting;
        QTest::newRow("stream never created")
            << Misbehaviour::None << StatusPolicy::Never << 0 << MarlixStream::Starting;
        QTest::newRow("never created, the relay pinging meanwhile")
            << Misbehaviour::None << StatusPolicy::Never << 20 << MarlixStream::Starting;
    }
    void stalledStartIsASoftLoss()
    {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(StatusPolicy, policy);
        QFETCH(int, relayPingMs);
        QFETCH(MarlixStream::StreamStatus, stalledIn);
        RelayOptions options;
        options.misbehaviour = misbehaviour;
        options.status = policy;
        options.pingIntervalMs = relayPingMs;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stalled")), true);
        MarlixStream::Timings timings;
        timings.startLimitMs = 300;
        s->setTimings(timings);
        QSignalSpy destroyed(s.data(), &MarlixStream::streamDestroy);
        int readsWhileStarting = 0;
        connect(s.data(), &MarlixStream::totalRecvBytesChanged, this,
            [&] { readsWhileStarting += s->status() == MarlixStream::Starting; });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), stalledIn, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() >= 3, 10000);
        QVERIFY(capture->contains("relay stream did not start in time, reconnecting"));
        QTRY_VERIFY(relay.record(0).closed);
        QCOMPARE(destroyed.count(), 0);
        // The relay's pings did reach the stream while it waited.
        if (relayPingMs > 0)
            QVERIFY2(readsWhileStarting >= 5, QByteArray::number(readsWhileStarting));
        disconnect(s.data(), &MarlixStream::totalRecvBytesChanged, this, nullptr);
        // Once the relay behaves, the same object goes Live, on a start limit
        // that a loaded machine's handshake does not run out of.
        relay.options().misbehaviour = Misbehaviour::None;
        relay.options().status = StatusPolicy::Created;
        timings.startLimitMs = MarlixStream::Timings().startLimitMs;
        s->setTimings(timings);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 20000);
        finish(s);
    }

    // A relay can make the start limit run out on every attempt: its records
    // pass the stream's throttle (ten, then one every ten seconds).
    void startTimeoutsPassTheStreamsThrottle()
    {
        RelayOptions options;
        options.misbehaviour = Misbehaviour::SilentTls;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("silent")), true);
        MarlixStream::Timings timings;
        timings.startLimitMs = 20;
        s->setTimings(timings);
        s->setRandomSource([] { return 0u; });
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() >= 14, 30000);
        const auto n = std::count(capture->messages.begin(), capture->messages.end(),
            std::string("relay stream did not start in time, reconnecting"));
        QVERIFY2(n >= 10 && n <= 11, QByteArray::number(qlonglong(n)));
        finish(s);
    }

    // A relay that accepts and then sends nonsense is redialled with a growing
    // delay: only a stream that stayed Live for a while resets the back-off.
    void garbageFromTheRelayBacksOff()
    {
        RelayOptions options;
        options.misbehaviour = Misbehaviour::Garbage;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("junk")), true);
        s->setRandomSource([] { return 0u; });
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() >= 5, 10000);
        // Delays of 10, 110, 210 and 310 ms before the second to fifth dial;
        // Qt's coarse timers may fire up to 5 % early.
        for (int i = 1; i < 5; ++i) {
            const qint64 gap = relay.record(i).acceptedMs - relay.record(i - 1).acceptedMs;
            QVERIFY2(gap >= (10 + 100 * (i - 1)) * 9 / 10,
                qPrintable(QStringLiteral("dial %1 after %2 ms").arg(i).arg(gap)));
        }
        QCOMPARE(s->status() == MarlixStream::Live, false);
        finish(s);
    }

    // Only a stream that stayed Live for a while redials at once after a
    // loss; one that the relay confirms and then breaks counts as another
    // failed attempt, and the delays grow as for a relay that never confirms.
    // Neither row depends on how fast this machine runs: a healthy while that
    // no stream reaches, or garbage sent only once the stream has been Live
    // for longer than the healthy while.
    void backoffResetsOnlyAfterAStreamStayedLive_data()
    {
        QTest::addColumn<int>("healthyLiveMs");
        QTest::addColumn<bool>("garbageAfterHealthyWhile"); // else right after "created"
        QTest::addColumn<QStringList>("delays"); // of the first three redials, random part 0
        QTest::newRow("garbage right after created") << 3600 * 1000 << false << QStringList { "10", "110", "210" };
        QTest::newRow("garbage after a healthy while") << 200 << true << QStringList { "0", "0", "0" };
    }
    void backoffResetsOnlyAfterAStreamStayedLive()
    {
        QFETCH(int, healthyLiveMs);
        QFETCH(bool, garbageAfterHealthyWhile);
        QFETCH(QStringList, delays);
        RelayOptions options;
        if (!garbageAfterHealthyWhile)
            options.misbehaviour = Misbehaviour::CreatedThenGarbage;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        LogCapture::instance().clear();
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("flaky")), true);
        MarlixStream::Timings timings;
        timings.healthyLiveMs = healthyLiveMs;
        // A starved test process must not meet the other limits instead.
        timings.startLimitMs = 3600 * 1000;
        timings.silenceLimitMs = 3600 * 1000;
        s->setTimings(timings);
        s->setRandomSource([] { return 0u; });
        int lives = 0;
        // The stream starts its own clock before it reports Live, so a while
        // measured here from that report is no longer on its clock.
        QElapsedTimer sinceLive;
        QTimer garbageTimer;
        garbageTimer.setSingleShot(true);
        garbageTimer.setTimerType(Qt::PreciseTimer);
        connect(&garbageTimer, &QTimer::timeout, this, [&] {
            const qint64 left = healthyLiveMs + 1 - sinceLive.elapsed();
            if (left > 0) {
                garbageTimer.start(static_cast<int>(left));
                return;
            }
            const int id = relay.connectionFor("flaky");
            if (id >= 0 && s && s->status() == MarlixStream::Live)
                relay.sendRaw(id, QByteArray("\xff\xff\xff\xff", 4));
        });
        connect(s.data(), &MarlixStream::statusChanged, this, [&] {
            if (s->status() != MarlixStream::Live)
                return;
            ++lives;
            if (garbageAfterHealthyWhile) {
                sinceLive.start();
                garbageTimer.start(healthyLiveMs + 1);
            }
        });
        const auto redials = [] {
            QStringList ms;
            for (const auto& r : LogCapture::instance().records())
                if (r.message == "started marlix connection timer")
                    ms << r.field("timeoutMS");
            return ms;
        };
        QTRY_VERIFY_WITH_TIMEOUT(redials().size() >= 3, 60000);
        QCOMPARE(redials().mid(0, 3), delays);
        QVERIFY2(lives >= 3, QByteArray::number(lives));
        garbageTimer.stop();
        finish(s);
    }

    // A consumer that is behind takes frames one by one from what the stream
    // has read, holding the reading in between, so the socket is not read
    // for long stretches. Each message dispatched is the relay speaking: the
    // stream is not dropped as silent, whenever the ping timer looks.
    void consumerBehindIsNoSilentRelay()
    {
        RelayOptions options;
        options.keyframeGating = false;
        options.recordFrames = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("behind")), true);
        MarlixStream::Timings timings;
        timings.holdLimitMs = 3600 * 1000;
        s->setTimings(timings);
        QObject consumer;
        QList<quint32> numbers;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&](const VideoFrameData& d) {
            numbers << quint32(d.frameNumber);
            s->holdReading(&consumer);
        });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        const int id = relay.connectionFor("behind");
        const int frames = 120;
        for (int n = 0; n < frames; ++n)
            relay.publishFrame("behind", wireFrame(n, n == 0, 1000));
        QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), 1, 10000);
        QSslSocket* relaySide = relay.socket(id);
        QVERIFY(relaySide);
        QTRY_COMPARE_WITH_TIMEOUT(relaySide->bytesToWrite() + relaySide->encryptedBytesToWrite(), qint64(0), 10000);
        // Set up: all of it has reached us, and takes the consumer some
        // seconds, past several silence limits.
        timings.silenceLimitMs = 1000;
        s->setTimings(timings);
        while (numbers.size() < frames && relay.connectionCount() == 1) {
            const int before = numbers.size();
            QTest::qWait(50);
            s->releaseReading(&consumer);
            // The ping timer may come before the stream reads on.
            QVERIFY(QMetaObject::invokeMethod(s.data(), "sendPing"));
            QTRY_VERIFY_WITH_TIMEOUT(numbers.size() > before || relay.connectionCount() > 1, 10000);
        }
        QVERIFY(!capture->contains("no data from marlix, reconnecting"));
        QCOMPARE(relay.connectionCount(), 1);
        QCOMPARE(numbers.size(), frames);
        for (int n = 0; n < frames; ++n)
            QCOMPARE(numbers.at(n), quint32(n));
        s->releaseReading(&consumer);
        finish(s);
    }

    // A consumer that holds the reading past the hold limit keeps the relay
    // waiting no longer: the stream reads on, answers the relay's pings and
    // drops the frames it reads, and once released goes on from the next
    // keyframe.
    void overdueHoldKeepsAnsweringTheRelay()
    {
        RelayOptions options;
        options.keyframeGating = false;
        options.recordFrames = false;
        options.pingIntervalMs = 100;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("overdue")), true);
        QList<VideoFrameData> got;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&](const VideoFrameData& d) { got << d; });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        const int id = relay.connectionFor("overdue");
        // A sender at its pace, with a keyframe every tenth frame.
        int next = 0;
        QTimer sender;
        connect(&sender, &QTimer::timeout, this, [&] {
            relay.publishFrame("overdue", wireFrame(next, next % 10 == 0, 5000));
            ++next;
        });
        sender.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 5, 10000);
        MarlixStream::Timings timings;
        timings.holdLimitMs = 1000;
        s->setTimings(timings);
        QObject consumer;
        s->holdReading(&consumer);
        const int seen = got.size();
        const std::size_t pongs = relay.record(id).pongs.size();
        QElapsedTimer held;
        held.start();
        QTRY_VERIFY_WITH_TIMEOUT(held.elapsed() > 1500 && relay.record(id).pongs.size() >= pongs + 10, 20000);
        QCOMPARE(got.size(), seen);
        QVERIFY(s->isReadingHeld());
        QVERIFY(s->framesDroppedAfterHolds() > 0);
        QVERIFY(capture->contains("reading held for too long, reading on and dropping frames up to the next keyframe"));
        s->releaseReading(&consumer);
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= seen + 15, 10000);
        QVERIFY(got.at(seen).keyframe);
        for (int i = seen + 1; i < got.size(); ++i)
            QCOMPARE(got.at(i).frameNumber, got.at(i - 1).frameNumber + 1);
        QCOMPARE(relay.connectionCount(), 1);
        sender.stop();
        finish(s);
    }

    // Pongs that waited behind frames we held say how long we held them, not
    // how the path is: they stay out of the latency.
    void pongsReadAfterAHoldAreNotMeasured()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stale")), true);
        MarlixStream::Timings timings;
        timings.holdLimitMs = 3600 * 1000;
        s->setTimings(timings);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        const int id = relay.connectionFor("stale");
        QTRY_VERIFY_WITH_TIMEOUT(relay.record(id).pingStamps.size() >= 2, 10000);
        QList<int> latencies;
        connect(s.data(), &MarlixStream::latencyChanged, this, [&] { latencies << s->latency(); });
        QSignalSpy samples(s.data(), &MarlixStream::avgQualityChanged);
        QObject consumer;
        s->holdReading(&consumer);
        QElapsedTimer held;
        held.start();
        const std::size_t pings = relay.record(id).pingStamps.size();
        QTRY_VERIFY_WITH_TIMEOUT(held.elapsed() >= 3000 && relay.record(id).pingStamps.size() >= pings + 5, 30000);
        const int samplesWhileHeld = samples.count();
        s->releaseReading(&consumer);
        // Pongs of pings sent after the release are measured again.
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() > samplesWhileHeld, 10000);
        QCOMPARE(samplesWhileHeld, 0);
        for (int latency : qAsConst(latencies))
            QVERIFY2(latency < 1500,
                qPrintable(QStringLiteral("latency %1 ms after a hold of %2 ms").arg(latency).arg(held.elapsed())));
        finish(s);
    }

    // A hold ends with its connection: the relay's answer on the next one is
    // read at once, however long the old hold would last.
    void holdsEndWithTheirConnection()
    {
        RelayOptions options;
        options.answerPings = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("again")), true);
        MarlixStream::Timings timings;
        timings.holdLimitMs = 3600 * 1000;
        s->setTimings(timings);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QObject consumer;
        s->holdReading(&consumer);
        // The relay says nothing more, so the stream drops it as silent.
        timings.silenceLimitMs = 500;
        s->setTimings(timings);
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionCount() >= 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(relay.record(1).live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 5000);
        QVERIFY(!s->isReadingHeld());
        s->releaseReading(&consumer);
        finish(s);
    }

    // What the relay held through a stall of the path arrives when the path
    // comes back: a stall longer than the 10 s we promise to ride out costs
    // neither the connection nor a frame.
    void stallIsRiddenOut()
    {
        RelayOptions options;
        options.keyframeGating = false;
        options.recordFrames = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stall")), true);
        QList<quint32> numbers;
        connect(s.data(), &MarlixStream::videoDataOut, this,
            [&](const VideoFrameData& d) { numbers << quint32(d.frameNumber); });
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        const int id = relay.connectionFor("stall");
        quint32 next = 0;
        QTimer sender;
        connect(&sender, &QTimer::timeout, this, [&] {
            relay.publishFrame("stall", wireFrame(int(next), next % 30 == 0, 5000));
            ++next;
        });
        sender.start(33);
        QTRY_VERIFY_WITH_TIMEOUT(numbers.size() >= 10, 10000);
        relay.stall(id, true);
        QTest::qWait(12000);
        relay.stall(id, false);
        const quint32 sent = next;
        QTRY_VERIFY_WITH_TIMEOUT(numbers.size() >= int(sent), 20000);
        sender.stop();
        QVERIFY(!capture->contains("no data from marlix, reconnecting"));
        QCOMPARE(relay.connectionCount(), 1);
        for (int n = 0; n < numbers.size(); ++n)
            QCOMPARE(numbers.at(n), quint32(n));
        finish(s);
    }

    void silenceIsASoftLoss()
    {
        RelayOptions options;
        options.answerPings = false;
        TestRelay relay(options);
        QVERIFY(relay.listen());
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("quiet")), true);
        MarlixStream::Timings timings;
        timings.silenceLimitMs = 1000;
        s->setTimings(timings);
        QSignalSpy status(s.data(), &MarlixStream::statusChanged);
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), 2, 10000);
        QVERIFY(relay.record(0).closed);
        QVERIFY(capture->contains("no data from marlix, reconnecting"));
        QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
        finish(s);
    }
};

QTEST_GUILESS_MAIN(TestMarlixStream)
#include "test_marlix_stream.moc"
