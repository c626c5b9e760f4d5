// What the decoders of all streams hold together, frames waiting and
// pictures: the account's rules on their own, the picture buffers and the
// decoder queue that report to it, and streams from the test relay (a
// process of its own) flooding 3840x2400 keyframes beside a paced 640x480
// stream, with the process's bound lowered so that a few floods pass it.

#include "../../tools/support/tool_program.h"
#include "../support/log_capture.h"
#include "../support/relay_streams.h"
#include "codec/decode_memory.h"
#include "codec/decoder_base.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "codec_test_support.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"
#include "video/picture_buffer_pool.h"
#include "video/video_decoder.h"

#include "marlix/marlixMain.pb.h"

#include <QAbstractVideoSurface>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using namespace relay_streams;

constexpr qint64 MiB = 1024 * 1024;

class Relay : public ToolProgram {
public:
    explicit Relay(QStringList args)
        : ToolProgram(QStringLiteral(TESTRELAY_PROGRAM), QStringList { "--port", "0" } + args)
    {
    }
    QUrl url(const QString& streamId)
    {
        const int port = number(QStringLiteral("listening on (\\d+)"));
        return QUrl(QStringLiteral("x://127.0.0.1:%1/%2?sniname=localhost").arg(port).arg(streamId));
    }
};

QString writeFeed(const QTemporaryDir& dir, const QString& name, const VideoFrameData& data)
{
    marlix::VideoFrame frame;
    data.toVideoFrame(frame);
    const QString path = dir.filePath(name);
    return testrelay::writeFeed(path, { frame }) ? path : QString();
}

VideoFrameData vp8Keyframe(QSize size, int bitsPerFrame)
{
    VpxEnc enc(VideoCodec::VP8, bitsPerFrame, 0);
    return enc.encodeFrame(frameOf(patternI420(size, 3), size));
}

// Keeps the newest picture, as a view does.
class KeepingSurface : public QAbstractVideoSurface {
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

// A decoder that makes no picture: only its queue is looked at.
class QueueOnly : public DecoderBase {
public:
    QVideoFrame decodeFrame(const VideoFrameData&) override { return {}; }
};

VideoFrameData bytesFrame(int bytes, bool keyframe = true)
{
    return VideoFrameData(VideoCodec::VP8, keyframe, QSize(64, 48), 1000, 0, QByteArray(bytes, 'x'));
}

// One stream shown by one view, as a participant's tile does.
struct Shown {
    QPointer<MarlixStream> stream;
    std::unique_ptr<VideoDecoder> decoder;
    std::unique_ptr<KeepingSurface> surface;
    int received = 0;
    int mostWaiting = 0;
};

} // namespace

class TestDecodeMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        // The test relay's token.
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
    }

    // Past the bound, a stream that holds more than the bound's equal part
    // among the streams that hold anything is held; one that holds less, or
    // any stream while the total is under the bound, is not.
    void dearestStreamsAreHeldFirst_data()
    {
        QTest::addColumn<QList<int>>("heldMiB"); // what each stream holds
        QTest::addColumn<QList<bool>>("overPart");
        QTest::newRow("under the bound") << QList<int> { 40, 40, 19 } << QList<bool> { false, false, false };
        QTest::newRow("at the bound") << QList<int> { 50, 50 } << QList<bool> { false, false };
        QTest::newRow("past it, the dear ones")
            << QList<int> { 60, 2, 45 } << QList<bool> { true, false, true }; // part 33
        QTest::newRow("past it, all alike") << QList<int> { 26, 26, 26, 26 } << QList<bool> { true, true, true, true };
        QTest::newRow("streams holding nothing leave the others' parts whole")
            << QList<int> { 0, 0, 0, 0, 70, 31 } << QList<bool> { false, false, false, false, true, false };
    }
    void dearestStreamsAreHeldFirst()
    {
        QFETCH(QList<int>, heldMiB);
        QFETCH(QList<bool>, overPart);
        const auto memory = std::make_shared<DecodeMemory>(100 * MiB);
        std::vector<std::shared_ptr<DecodeMemory::Share>> shares;
        qint64 total = 0;
        for (int mib : heldMiB) {
            shares.push_back(memory->share());
            shares.back()->add(mib * MiB);
            total += mib * MiB;
        }
        QCOMPARE(memory->total(), total);
        QCOMPARE(memory->holders(), int(std::count_if(heldMiB.begin(), heldMiB.end(), [](int m) { return m > 0; })));
        for (std::size_t i = 0; i < shares.size(); ++i) {
            QCOMPARE(shares[i]->overPart(), overPart.at(int(i)));
            QCOMPARE(shares[i]->tight(), total > 100 * MiB);
        }
        // What a stream gives back, and all of a stream that goes, leaves the account.
        shares.front()->remove(heldMiB.first() * MiB);
        QCOMPARE(memory->total(), total - heldMiB.first() * MiB);
        shares.clear();
        QCOMPARE(memory->total(), 0);
        QCOMPARE(memory->holders(), 0);
    }

    // Picture buffers count from allocation to their release, waiting unused
    // or not; while the process is past its bound none waits unused.
    void pictureBuffersAreCounted()
    {
        const auto memory = std::make_shared<DecodeMemory>(100 * MiB);
        const auto share = memory->share();
        const auto pool = std::make_shared<PictureBufferPool>();
        pool->setMemoryShare(share);
        const QSize size(1920, 1080);
        const qint64 picture = 1920 * 1080 * 3 / 2;
        {
            QVideoFrame a = pool->frame(size);
            QVideoFrame b = pool->frame(size);
            QCOMPARE(share->bytes(), 2 * picture);
        }
        // Both wait unused for the next pictures, and still count.
        QCOMPARE(pool->idleCount(), 2);
        QCOMPARE(share->bytes(), 2 * picture);
        // Pictures of another size let them go.
        {
            QVideoFrame c = pool->frame(QSize(640, 480));
        }
        QCOMPARE(share->bytes(), qint64(640 * 480 * 3 / 2));

        // Past the bound (another stream holds the rest).
        const auto other = memory->share();
        other->add(100 * MiB);
        QVERIFY(share->tight());
        {
            QVideoFrame d = pool->frame(QSize(640, 480));
            QVideoFrame e = pool->frame(QSize(640, 480));
            QCOMPARE(pool->idleCount(), 0); // the one waiting was taken, none more kept
            QCOMPARE(share->bytes(), qint64(2 * 640 * 480 * 3 / 2));
        }
        QCOMPARE(pool->idleCount(), 0);
        QCOMPARE(share->bytes(), 0);
        // Frames outlive the pool and give back to the share they were counted in.
        other->remove(100 * MiB);
        QVideoFrame kept = pool->frame(size);
        const auto next = memory->share();
        pool->setMemoryShare(next);
        QCOMPARE(share->bytes(), picture);
        kept = QVideoFrame();
        QCOMPARE(share->bytes(), 0);
        QCOMPARE(next->bytes(), picture); // it waits unused, in the pool's share now
    }

    // The frames waiting for a decoder count in its stream's share until
    // they are decoded, dropped or the decoder goes; a stream past its part
    // has its feeder wait while one frame waits, and told to go on once
    // none does; within its part, as before, once eight wait.
    void decoderQueueIsCountedAndShortensPastThePart()
    {
        const auto memory = std::make_shared<DecodeMemory>(10 * MiB);
        auto budget = std::make_shared<DecodeBudget>(CpuBudget::clock_fn {}, memory);
        auto dec = std::make_unique<QueueOnly>();
        dec->setDecodeBudget(budget);
        QSignalSpy ready(dec.get(), &DecoderBase::readyForMore);
        for (int i = 0; i < DecoderBase::feedAheadFrames - 1; ++i)
            dec->queueFrameData(bytesFrame(100 * 1024));
        QCOMPARE(budget->memory()->bytes(), qint64(DecoderBase::feedAheadFrames - 1) * 100 * 1024);
        QVERIFY(!dec->askToWait());
        dec->setEnabled(false);
        QCOMPARE(budget->memory()->bytes(), 0);
        dec.reset(new QueueOnly);
        dec->setDecodeBudget(budget);
        QSignalSpy ready2(dec.get(), &DecoderBase::readyForMore);

        // Past the bound with another stream, this one, holding more than
        // the part of two, takes one frame at a time.
        const auto other = memory->share();
        other->add(5 * MiB);
        dec->queueFrameData(bytesFrame(6 * MiB));
        QVERIFY(budget->memory()->overPart());
        QVERIFY(dec->askToWait());
        QMetaObject::invokeMethod(dec.get(), "processNextDataFrame", Qt::DirectConnection);
        QCOMPARE(dec->queueLength(), 0);
        QCOMPARE(budget->memory()->bytes(), 0);
        QCOMPARE(ready2.count(), 1);
        // A stream within its part, beside it, waits as before.
        dec->queueFrameData(bytesFrame(6 * MiB));
        auto cheapBudget = std::make_shared<DecodeBudget>(CpuBudget::clock_fn {}, memory);
        QueueOnly cheap;
        cheap.setDecodeBudget(cheapBudget);
        for (int i = 0; i < DecoderBase::feedAheadFrames - 1; ++i)
            cheap.queueFrameData(bytesFrame(1000));
        QVERIFY(budget->memory()->overPart());
        QVERIFY(!cheapBudget->memory()->overPart());
        QVERIFY(!cheap.askToWait());
        // A decoder that goes gives back what waited in it.
        dec.reset();
        QCOMPARE(budget->memory()->bytes(), 0);
        cheap.setEnabled(false);
        other->remove(5 * MiB);
        QCOMPARE(memory->total(), 0);
    }

    // Real streams past a lowered process bound: four relays' worth of
    // unpaced 3840x2400 keyframes and a paced 640x480 stream at 30 a second.
    // The floods are held first: each keeps no more than a frame or two
    // waiting and no spare picture, yet each is still shown; the paced
    // stream is held for nothing and every frame of it is decoded.
    void floodsAreHeldFirstAndAPacedStreamLosesNothing()
    {
        const auto process = DecodeMemory::process();
        const qint64 limit = process->limit();
        const auto restore = qScopeGuard([&] { process->setLimit(limit); });
        process->setLimit(32 * MiB);

        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        const VideoFrameData flood = vp8Keyframe(largest, 400000);
        const VideoFrameData paced = vp8Keyframe(QSize(640, 480), 30000);
        QVERIFY(flood.keyframe && paced.keyframe);
        QTemporaryDir dir;
        Relay floods({ "--feed", writeFeed(dir, QStringLiteral("flood.feed"), flood) });
        Relay pacing({ "--feed", writeFeed(dir, QStringLiteral("paced.feed"), paced), "--feed-ms", "33" });

        VideoThreadManager manager(nullptr, 8);
        std::vector<std::unique_ptr<Shown>> shown;
        for (int i = 0; i < 5; ++i) {
            auto s = std::make_unique<Shown>();
            s->stream = open(i < 4 ? floods.url(QStringLiteral("flood%1").arg(i)) : pacing.url("paced"), true, testCa(),
                QStringLiteral("localhost"));
            s->decoder = std::make_unique<VideoDecoder>();
            s->surface = std::make_unique<KeepingSurface>();
            s->decoder->setVideoSurface(s->surface.get());
            s->decoder->setSource(s->stream.data());
            Shown* raw = s.get();
            connect(s->stream.data(), &MarlixStream::videoDataOut, this, [raw] { ++raw->received; });
            shown.push_back(std::move(s));
        }
        const auto ended = qScopeGuard([&] {
            for (auto& s : shown) {
                s->decoder->setSource(nullptr);
                if (s->stream)
                    s->stream->destroy();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 20000);
        });
        Shown& pacedStream = *shown.back();
        const auto allShown = [&] {
            return std::all_of(shown.begin(), shown.end(), [](const auto& s) { return s->surface->presented > 0; });
        };
        QVERIFY2(QTest::qWaitFor(allShown, 30000), "a stream showed no picture");
        QTRY_VERIFY_WITH_TIMEOUT(process->total() > process->limit(), 10000);

        // What the floods queued before the bound was passed drains first.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(shown.begin(), shown.end() - 1,
                                     [](const auto& s) { return s->decoder->decoder()->queueLength() <= 1; }),
            30000);
        // Three seconds of frames of the paced stream, watched as they come.
        const int pacedFrom = pacedStream.received;
        int mostIdle = 0;
        bool pacedHeld = false;
        QElapsedTimer t;
        t.start();
        while (pacedStream.received < pacedFrom + 90 && t.elapsed() < 60000) {
            QTest::qWait(20);
            pacedHeld = pacedHeld || pacedStream.decoder->decodeBudget().memory()->overPart();
            for (auto& s : shown) {
                if (DecoderBase* d = s->decoder->decoder()) {
                    s->mostWaiting = std::max(s->mostWaiting, d->queueLength());
                    if (&*s != &pacedStream)
                        mostIdle = std::max(mostIdle, d->pictureBuffers().idleCount());
                }
            }
        }
        QVERIFY(pacedStream.received >= pacedFrom + 90);
        QString figures;
        for (const auto& s : shown)
            figures += QStringLiteral("received %1, shown %2, most waiting %3; ")
                           .arg(s->received)
                           .arg(s->surface->presented)
                           .arg(s->mostWaiting);
        figures += QStringLiteral("total %1 MiB, most spare pictures %2").arg(process->total() / MiB).arg(mostIdle);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(shown[i]->mostWaiting <= 2, qPrintable(figures));
        QVERIFY2(mostIdle == 0, qPrintable(figures));
        QVERIFY2(!pacedHeld, qPrintable(figures));
        // The paced stream's frames are all decoded as they come.
        QTRY_VERIFY_WITH_TIMEOUT(pacedStream.received - pacedStream.decoder->decodeBudget().decoded() <= 1, 10000);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(shown[i]->surface->presented > 1, qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(TestDecodeMemory)
#include "test_decode_memory.moc"
