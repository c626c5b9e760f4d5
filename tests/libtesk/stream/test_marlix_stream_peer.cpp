// Relay streams against the testrelay program, a process of its own: a relay
// that says "created" late while it delivers, one that says "created" and
// then sends nonsense, and one that floods a stream with the largest
// keyframes a peer may send. The relay prints each connection it accepts.

#include "../../tools/support/tool_program.h"
#include "../support/message_capture.h"
#include "../support/relay_streams.h"
#include "../video/codec_test_support.h"
#include "codec/decoder_base.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "flog/flog.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"
#include "video/video_decoder.h"
#include "video/video_encoder.h"

#include "marlix/marlixMain.pb.h"

#include <QAbstractVideoSurface>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using namespace relay_streams;

MessageCapture* capture = nullptr;

class Relay : public ToolProgram {
public:
    explicit Relay(QStringList args)
        : ToolProgram(QStringLiteral(TESTRELAY_PROGRAM), QStringList { "--port", "0", "--log-connections" } + args)
    {
    }
    QUrl url(const QString& streamId)
    {
        const int port = number(QStringLiteral("listening on (\\d+)"));
        return QUrl(QStringLiteral("x://127.0.0.1:%1/%2?sniname=localhost").arg(port).arg(streamId));
    }
    int connections() { return count(QStringLiteral("connection \\d+\\n")); }
};

// A feed file of one frame, for the relay's --feed.
QString writeFeed(const QTemporaryDir& dir, const VideoFrameData& data)
{
    marlix::VideoFrame frame;
    data.toVideoFrame(frame);
    const QString path = dir.filePath(QStringLiteral("frames.feed"));
    return testrelay::writeFeed(path, { frame }) ? path : QString();
}

// Ends a stream the test still holds when it leaves early, so that nothing
// of the stream reaches the test's locals afterwards.
auto ended(QPointer<MarlixStream>& s, QObject* receiver)
{
    return qScopeGuard([&s, receiver] {
        if (!s)
            return;
        QObject::disconnect(s.data(), nullptr, receiver, nullptr);
        s->destroy();
    });
}

// Counts what it is shown and keeps only the newest picture, as a view does:
// a flood of 3840x2400 pictures must not pile up here.
class CountingSurface : public QAbstractVideoSurface {
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return { QVideoFrame::Format_YUV420P };
    }
    bool present(const QVideoFrame& frame) override
    {
        last = frame;
        ++presented;
        return true;
    }
    QVideoFrame last;
    int presented = 0;
};

} // namespace

class TestMarlixStreamPeer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MarlixStream::registerType();
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
        auto hook = std::make_unique<MessageCapture>();
        capture = hook.get();
        flog::global().setLevel(flog::level::debug);
        flog::global().addHook(std::move(hook));
    }

    void init() { capture->messages.clear(); }

    // The start limit measures silence: a relay whose "created" comes late
    // while its frames already flow keeps its stream, and one that sends
    // nothing at all is still dropped and redialled.
    void lateCreatedKeepsADeliveringStream_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("frames while we wait") << true;
        QTest::newRow("nothing while we wait") << false;
    }
    void lateCreatedKeepsADeliveringStream()
    {
        QFETCH(bool, feed);
        QTemporaryDir dir;
        QStringList args { "--status", "delayed", "--status-delay-ms", "2500" };
        if (feed)
            args << "--feed" << writeFeed(dir, frameData(0, true)) << "--feed-ms"
                 << "50";
        Relay relay(args);
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("late")), true);
        const auto end = ended(s, this);
        MarlixStream::Timings timings;
        timings.startLimitMs = 800;
        s->setTimings(timings);
        int framesWhileStarting = 0;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&] {
            if (s->status() == MarlixStream::Starting)
                ++framesWhileStarting;
        });
        if (feed) {
            QTRY_COMPARE_WITH_TIMEOUT(s->status(), MarlixStream::Live, 10000);
            QCOMPARE(relay.connections(), 1);
            QVERIFY2(framesWhileStarting >= 10, QByteArray::number(framesWhileStarting));
            QVERIFY(!capture->contains("relay stream did not start in time, reconnecting"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(relay.connections() >= 3, 10000);
            QVERIFY(capture->contains("relay stream did not start in time, reconnecting"));
            QVERIFY(s->status() != MarlixStream::Live);
        }
        finish(s);
        QVERIFY(relay.stop());
    }

    // "created" followed by nonsense is one more failed attempt, not a fresh
    // start: the back-off grows as for any broken relay, so in five seconds
    // the stream dials about ten times (it used to dial over seven hundred),
    // and an upstream starts its encoder no more often than that.
    void createdThenGarbageIsRedialledSlowly_data()
    {
        QTest::addColumn<bool>("downstream");
        QTest::newRow("downstream") << true;
        QTest::newRow("upstream with its encoder") << false;
    }
    void createdThenGarbageIsRedialledSlowly()
    {
        QFETCH(bool, downstream);
        VideoThreadManager manager(nullptr, 2);
        Relay relay({ "--misbehave", "created-garbage" });
        const QUrl url = relay.url(QStringLiteral("junk"));
        VideoEncoder encoder;
        QPointer<MarlixStream> s = open(url, downstream);
        const auto end = ended(s, this);
        if (!downstream)
            s->setSource(&encoder);
        int lives = 0;
        connect(s.data(), &MarlixStream::statusChanged, this, [&] { lives += s->status() == MarlixStream::Live; });
        QTest::qWait(5000);
        const int connections = relay.connections();
        QVERIFY2(connections >= 3 && connections <= 15, QByteArray::number(connections));
        QVERIFY2(lives >= 2 && lives <= connections, QByteArray::number(lives));
        finish(s);
        QVERIFY(relay.stop());
    }

    // Keyframes as fast as we take them: the stream decodes a burst and then
    // no more than its budget brings (about two and a half a second at the
    // largest size, sixty a second when small), drops the rest, and the views
    // are shown only what was decoded.
    void keyframeFloodIsDecodedWithinTheBudget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bitsPerFrame");
        QTest::newRow("the largest a peer may send")
            << QSize(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight) << 400000;
        QTest::newRow("the smallest camera picture") << QSize(128, 96) << 15000;
    }
    void keyframeFloodIsDecodedWithinTheBudget()
    {
        QFETCH(QSize, size);
        QFETCH(int, bitsPerFrame);
        VpxEnc enc(VideoCodec::VP8, bitsPerFrame, 0);
        const VideoFrameData key = enc.encodeFrame(frameOf(patternI420(size, 0), size));
        QVERIFY(key.keyframe);
        QCOMPARE(key.resolvedFrameSize(), size);
        QTemporaryDir dir;
        Relay relay({ "--feed", writeFeed(dir, key) });

        VideoThreadManager manager(nullptr, 4);
        VideoDecoder decoder;
        // The decoder slot's thread must be gone before the manager goes.
        const auto released = qScopeGuard([&] {
            decoder.setSource(nullptr);
            if (!QTest::qWaitFor([&] { return !manager.hasRunningThreads(); }, 10000))
                qWarning("the decoder slot's thread did not end");
        });
        CountingSurface surface;
        decoder.setVideoSurface(&surface);
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("flood")), true);
        const auto end = ended(s, this);
        decoder.setSource(s.data());
        int received = 0;
        QElapsedTimer sinceFirst;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&] {
            if (received++ == 0)
                sinceFirst.start();
        });
        QTRY_VERIFY_WITH_TIMEOUT(received > 0, 10000);
        QTest::qWait(3000);
        const double seconds = sinceFirst.elapsed() / 1000.0;
        const double cost = DecodeBudget::costOf(size);
        const int allowed = int((DecodeBudget::pixelsPerSecond * (DecodeBudget::burstSeconds + seconds)) / cost) + 1;
        // Every picture made was either shown or replaced by a newer one
        // before the main thread took it.
        const int made = surface.presented + decoder.decoder()->droppedPictures();
        const QString figures
            = QStringLiteral("received %1, decoded %2, dropped %3, pictures made %4, shown %5, allowed %6 in %7 s")
                  .arg(received)
                  .arg(decoder.decodeBudget().admitted())
                  .arg(decoder.decodeBudget().dropped())
                  .arg(made)
                  .arg(surface.presented)
                  .arg(allowed)
                  .arg(seconds);
        QVERIFY2(surface.presented >= 1, qPrintable(figures));
        QVERIFY2(made <= allowed, qPrintable(figures));
        QVERIFY2(decoder.decodeBudget().admitted() <= allowed, qPrintable(figures));
        QVERIFY2(received > made, qPrintable(figures));
        QCOMPARE(decoder.frameSize(), size);
        finish(s);
        QVERIFY(relay.stop());
    }
};

QTEST_MAIN(TestMarlixStreamPeer)
#include "test_marlix_stream_peer.moc"
