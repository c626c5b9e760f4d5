// Relay streams against the testrelay program, a process of its own: a relay
// that says "created" late while it delivers, one that says "created" and
// then sends nonsense, one that hands over a stall's backlog at once, and
// ones that flood a stream as fast as we take it. The relay prints each
// connection it accepts.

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
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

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

// CPU seconds the decoder slots' threads of this process have used.
double decoderThreadsCpuSeconds()
{
    double ticks = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "tid (comm) state ..." with utime and stime the 14th and 15th fields.
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(open + 1, close - open - 1) != "DecoderThread")
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields.at(11).toDouble() + fields.at(12).toDouble();
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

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
        // A relay that sends nothing meets the short limit from the dial on;
        // one that delivers, only once its first frame is here: a loaded
        // machine's handshake may take longer than the limit.
        MarlixStream::Timings timings;
        timings.startLimitMs = 800;
        if (!feed)
            s->setTimings(timings);
        int framesWhileStarting = 0;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&] {
            if (s->status() != MarlixStream::Starting)
                return;
            if (++framesWhileStarting == 1)
                s->setTimings(timings);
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

    // What a relay held through a stall of the network arrives at once when
    // the network comes back: 10 s of a stream in one burst, then the stream
    // at its pace. None of it is lost, however long the decoder takes to
    // catch up: the stream is read as fast as it is decoded.
    void backlogAfterAStallIsDecodedWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("perSecond");
        QTest::addColumn<int>("bitsPerFrame");
        QTest::newRow("1920x1080 at 30 a second") << QSize(1920, 1080) << 30 << 200000;
        QTest::newRow("1920x1080 at 60 a second") << QSize(1920, 1080) << 60 << 100000;
        QTest::newRow("3840x2160 at 30 a second") << QSize(3840, 2160) << 30 << 400000;
    }
    void backlogAfterAStallIsDecodedWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, perSecond);
        QFETCH(int, bitsPerFrame);
        // A second of the stream, which the relay sends again and again: each
        // round starts with its keyframe, as a sender's stream does now and then.
        VpxEnc enc(VideoCodec::VP8, bitsPerFrame, 0);
        std::vector<marlix::VideoFrame> second;
        for (int t = 0; t < perSecond; ++t) {
            const VideoFrameData data = enc.encodeFrame(frameOf(patternI420(size, t), size));
            QVERIFY(!data.data.isEmpty());
            QCOMPARE(data.keyframe, t == 0);
            second.emplace_back();
            data.toVideoFrame(second.back());
        }
        QTemporaryDir dir;
        const QString feed = dir.filePath(QStringLiteral("second.feed"));
        QVERIFY(testrelay::writeFeed(feed, second));
        const int backlog = 10 * perSecond;
        const int total = backlog + 2 * perSecond;
        Relay relay({ "--feed", feed, "--feed-ms", QString::number(1000 / perSecond), "--feed-burst",
            QString::number(backlog), "--feed-count", QString::number(total) });

        VideoThreadManager manager(nullptr, 4);
        VideoDecoder decoder;
        const auto released = qScopeGuard([&] {
            decoder.setSource(nullptr);
            if (!QTest::qWaitFor([&] { return !manager.hasRunningThreads(); }, 10000))
                qWarning("the decoder slot's thread did not end");
        });
        CountingSurface surface;
        decoder.setVideoSurface(&surface);
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("stalled")), true);
        const auto end = ended(s, this);
        decoder.setSource(s.data());
        int received = 0;
        connect(s.data(), &MarlixStream::videoDataOut, this, [&] { ++received; });
        // Every picture made was either shown or replaced by a newer one
        // before the main thread took it.
        const auto made
            = [&] { return surface.presented + (decoder.decoder() ? decoder.decoder()->droppedPictures() : 0); };
        // A hold that outlasts its limit would cost frames: none of this one's does.
        QTRY_VERIFY_WITH_TIMEOUT(
            (received == total && decoder.decoder()->queueLength() == 0) || s->framesDroppedAfterHolds() > 0, 180000);
        QCOMPARE(s->framesDroppedAfterHolds(), 0);
        QTRY_COMPARE(made(), total);
        QCOMPARE(decoder.frameSize(), size);
        finish(s);
        QVERIFY(relay.stop());
    }

    // A relay that sends as fast as we take: the stream is read no faster
    // than it is decoded, and what costs nothing to drop (large frames before
    // any keyframe) no faster than the main thread's share allows, counted
    // with Qt's decrypting of it. The main thread (this one: the relay is a
    // process of its own) spends at most half a core on the first, a quarter
    // on the second (about 0.15 here, 0.3 when decrypting was not counted);
    // it spent about a core before either was bounded.
    void floodIsReadNoFasterThanItIsDecoded_data()
    {
        QTest::addColumn<bool>("decodable");
        QTest::newRow("the largest keyframes a peer may send") << true;
        QTest::newRow("large frames before any keyframe") << false;
    }
    void floodIsReadNoFasterThanItIsDecoded()
    {
        QFETCH(bool, decodable);
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        VideoFrameData frame;
        if (decodable) {
            VpxEnc enc(VideoCodec::VP8, 400000, 0);
            frame = enc.encodeFrame(frameOf(patternI420(largest, 0), largest));
            QVERIFY(frame.keyframe);
        } else {
            frame = VideoFrameData(VideoCodec::VP8, false, largest, 400000, 0, QByteArray(1024 * 1024, 'j'));
        }
        QTemporaryDir dir;
        Relay relay({ "--feed", writeFeed(dir, frame) });

        VideoThreadManager manager(nullptr, 4);
        VideoDecoder decoder;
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
        connect(s.data(), &MarlixStream::videoDataOut, this, [&] { ++received; });
        QTRY_VERIFY_WITH_TIMEOUT(received > 0, 10000);
        // Past the read allowance's window, then a few seconds of it.
        QTest::qWait(1500);
        const auto cpu0 = CpuBudget::threadCpuTime();
        const double charged0 = s->readBudget().charged();
        const int received0 = received;
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(3000);
        const double mainCores = double((CpuBudget::threadCpuTime() - cpu0).count()) / 1e6 / double(wall.elapsed());
        const int decoded = decoder.decodeBudget().decoded();
        const QString figures
            = QStringLiteral("main thread %1 cores (%7 read); received %2 (%3 in the window), decoded %4, "
                             "shown %5, waiting %6")
                  .arg(mainCores)
                  .arg(received)
                  .arg(received - received0)
                  .arg(decoded)
                  .arg(surface.presented)
                  .arg(decoder.decoder()->queueLength())
                  .arg((s->readBudget().charged() - charged0) / double(wall.elapsed()) * 1000);
        qInfo("%s", qPrintable(figures));
        // What cannot be decoded costs what reading it costs, Qt's decrypting
        // included: the read share and the event loop's own small part.
        QVERIFY2(mainCores <= (decodable ? 0.5 : 0.25), qPrintable(figures));
        // Read ahead of the decoder by no more than what it asks to be given.
        QVERIFY2(received - decoded <= DecoderBase::feedAheadFrames + 2, qPrintable(figures));
        if (decodable) {
            QVERIFY2(surface.presented >= 1, qPrintable(figures));
            QCOMPARE(decoder.frameSize(), largest);
        }
        finish(s);
        QVERIFY(relay.stop());
    }

    // A stream shown through two decoders (two participants announce it) is
    // decoded twice, on two slots: together they get a core of the decoder
    // threads, averaged over the budget's window, not a core each.
    void streamDecodedTwiceSharesACore()
    {
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        VpxEnc enc(VideoCodec::VP8, 400000, 0);
        const VideoFrameData key = enc.encodeFrame(frameOf(patternI420(largest, 0), largest));
        QVERIFY(key.keyframe);
        QTemporaryDir dir;
        Relay relay({ "--feed", writeFeed(dir, key) });

        VideoThreadManager manager(nullptr, 4);
        QCOMPARE(manager.decoderSlotCount(), 2);
        VideoDecoder first;
        VideoDecoder second;
        const auto released = qScopeGuard([&] {
            first.setSource(nullptr);
            second.setSource(nullptr);
            if (!QTest::qWaitFor([&] { return !manager.hasRunningThreads(); }, 10000))
                qWarning("the decoder slots' threads did not end");
        });
        CountingSurface firstSurface;
        CountingSurface secondSurface;
        first.setVideoSurface(&firstSurface);
        second.setVideoSurface(&secondSurface);
        QPointer<MarlixStream> s = open(relay.url(QStringLiteral("twice")), true);
        const auto end = ended(s, this);
        first.setSource(s.data());
        second.setSource(s.data());
        QTRY_VERIFY_WITH_TIMEOUT(firstSurface.presented > 0 && secondSurface.presented > 0, 20000);
        QVERIFY(first.decoder()->thread() != second.decoder()->thread());
        // Once the window's allowance is spent (on a machine too busy to give
        // them more than a core together, it never is: the bound holds anyway).
        const std::shared_ptr<DecodeBudget> budget = s->decodeBudget();
        const bool spent = QTest::qWaitFor([&] { return budget->waits() > 0; }, 30000);
        const double cpu0 = decoderThreadsCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(6000);
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double cpu = decoderThreadsCpuSeconds() - cpu0;
        // A core for the window, and a second for the frames under way at
        // either end and what the budget had drained when the window began.
        const double most = DecodeBudget::streamCores * seconds + 1;
        const QString figures = QStringLiteral(
            "%1 s of the decoder threads in %2 s, at most %3; %4 waits (from the window on: %5), %6 decoded")
                                    .arg(cpu)
                                    .arg(seconds)
                                    .arg(most)
                                    .arg(budget->waits())
                                    .arg(spent ? "yes" : "no")
                                    .arg(budget->decoded());
        QVERIFY2(cpu <= most, qPrintable(figures));
        QVERIFY2(firstSurface.presented > 1 && secondSurface.presented > 1, qPrintable(figures));
        finish(s);
        QVERIFY(relay.stop());
    }
};

QTEST_MAIN(TestMarlixStreamPeer)
#include "test_marlix_stream_peer.moc"
