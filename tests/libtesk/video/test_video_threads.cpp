#include "codec/decoder_base.h"
#include "codec/decoder_thread.h"
#include "codec/encoder_base.h"
#include "codec/video_thread_manager.h"

#include "../support/log_capture.h"

#include <QAbstractVideoBuffer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// Frames are told apart by their start time, which the fakes echo as the
// frame number.
QVideoFrame numbered(int n)
{
    QVideoFrame frame(8 * 8 * 3 / 2, QSize(8, 8), 8, QVideoFrame::Format_YUV420P);
    frame.setStartTime(n);
    return frame;
}

// A decoded picture whose buffer counts itself, to see how many are held.
class CountedBuffer : public QAbstractVideoBuffer {
public:
    static std::atomic<int> live;
    CountedBuffer()
        : QAbstractVideoBuffer(NoHandle)
    {
        ++live;
    }
    ~CountedBuffer() override { --live; }
    MapMode mapMode() const override { return NotMapped; }
    uchar* map(MapMode, int*, int*) override { return nullptr; }
    void unmap() override { }
};
std::atomic<int> CountedBuffer::live { 0 };

QVideoFrame countedPicture(int n)
{
    QVideoFrame frame(new CountedBuffer, QSize(8, 8), QVideoFrame::Format_YUV420P);
    frame.setStartTime(n);
    return frame;
}

VideoFrameData numberedData(int n, bool keyframe)
{
    return VideoFrameData(VideoCodec::VP8, keyframe, QSize(64, 48), 1000, n, QByteArray(1, 'x'));
}

// Holds the codec inside one frame's work until the test lets it go, so that
// the queue fills deterministically behind it.
struct Gate {
    QSemaphore entered;
    QSemaphore release;
    int blockOn = -1;

    void pass(int n)
    {
        if (n != blockOn)
            return;
        entered.release();
        release.acquire();
    }
    bool waitEntered() { return entered.tryAcquire(1, 10000); }
};

class FakeEncoder : public EncoderBase {
public:
    explicit FakeEncoder(Gate* gate)
        : EncoderBase(nullptr, 3)
        , gate_(gate)
    {
    }
    VideoFrameData encodeFrame(const QVideoFrame& frame) override
    {
        const int n = static_cast<int>(frame.startTime());
        gate_->pass(n);
        if (n < 0) // nothing produced for this frame
            return {};
        return numberedData(n, false);
    }
    void setBitratePerFrame(int) override { }

private:
    Gate* gate_;
};

class FakeDecoder : public DecoderBase {
public:
    explicit FakeDecoder(Gate* gate)
        : gate_(gate)
    {
    }
    QVideoFrame decodeFrame(const VideoFrameData& data) override
    {
        gate_->pass(data.frameNumber);
        if (data.frameNumber % 10 == 3) // no picture for this one
            return {};
        return countedPicture(data.frameNumber);
    }

private:
    Gate* gate_;
};

// Takes every picture the decoder announces, as the decoder object does.
void collectPictures(DecoderBase* decoder, QObject* context, QList<int>* out)
{
    QObject::connect(decoder, &DecoderBase::videoFrameDecoded, context, [=] {
        const QVideoFrame picture = decoder->takePicture();
        if (picture.isValid())
            *out << int(picture.startTime());
    });
}

// Pictures the main thread took are in the decoder's order, and together with
// those replaced before it took them they make up all that were decoded.
bool tookInOrderOrDropped(const QList<int>& out, const QList<int>& decoded, int dropped)
{
    int at = 0;
    for (int n : out) {
        while (at < decoded.size() && decoded.at(at) != n)
            ++at;
        if (at++ == decoded.size())
            return false;
    }
    return out.size() + dropped == decoded.size() && !out.isEmpty() && out.last() == decoded.last();
}

// Makes pictures of one size, whatever the frames say, and counts its decodes.
class SizedDecoder : public DecoderBase {
public:
    explicit SizedDecoder(QSize size)
        : size_(size)
    {
    }
    QVideoFrame decodeFrame(const VideoFrameData& data) override
    {
        decoded << data.frameNumber;
        QVideoFrame picture(new CountedBuffer, size_.isValid() ? size_ : data.frameSize, QVideoFrame::Format_YUV420P);
        picture.setStartTime(data.frameNumber);
        return picture;
    }
    QList<int> decoded;

private:
    QSize size_;
};

struct Arrival {
    qint64 ms;
    QSize size;
    bool keyframe;
};
using Arrivals = QList<Arrival>;

// `count` frames of one size spread evenly from `startMs`, `perSecond` of them
// a second (0: all at once), every `keyEvery`-th a keyframe (0: none).
Arrivals paced(QSize size, int count, double perSecond, qint64 startMs = 0, int keyEvery = 1)
{
    Arrivals out;
    for (int i = 0; i < count; ++i)
        out << Arrival { startMs + (perSecond > 0 ? qint64(i * 1000.0 / perSecond) : 0), size,
            keyEvery > 0 && i % keyEvery == 0 };
    return out;
}

// Feeds the arrivals to a decoder on this thread with the budget's clock at
// each one's time; the frames are numbered in order.
void feed(SizedDecoder& dec, const Arrivals& arrivals, std::chrono::milliseconds& now)
{
    int n = 0;
    for (const Arrival& a : arrivals) {
        now = std::chrono::milliseconds(a.ms);
        dec.queueFrameData(VideoFrameData(VideoCodec::VP8, a.keyframe, a.size, 1000, n++, QByteArray(1, 'x')));
        QCoreApplication::sendPostedEvents(&dec);
    }
}

// Runs f on obj's thread, in order with the frames queued there before it.
void onThreadOf(QObject* obj, std::function<void()> f)
{
    QMetaObject::invokeMethod(obj, std::move(f), Qt::QueuedConnection);
}

} // namespace

// The shutdown of the client waits until the video thread manager has no
// thread left, and the codec queues decide what is dropped under load; these
// tests hold codecs inside a frame and watch both.
Q_DECLARE_METATYPE(Arrivals)

class TestVideoThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::instance(); }

    void slotPlacement_data()
    {
        QTest::addColumn<int>("idealThreads");
        QTest::addColumn<int>("slotCount");
        QTest::newRow("8 processors") << 8 << 6;
        QTest::newRow("4 processors") << 4 << 2;
        QTest::newRow("2 processors") << 2 << 1;
        QTest::newRow("unknown count") << -1 << 1;
    }

    void slotPlacement()
    {
        QFETCH(int, idealThreads);
        QFETCH(int, slotCount);
        VideoThreadManager manager(nullptr, idealThreads);
        QSignalSpy finished(&manager, &VideoThreadManager::threadFinished);
        QCOMPARE(manager.decoderSlotCount(), slotCount);
        QCOMPARE(VideoThreadManager::instance(), &manager);
        QVERIFY(!manager.hasRunningThreads());

        QList<QObject*> decoders;
        for (int i = 0; i < slotCount + 1; ++i) {
            decoders << new QObject;
            manager.assignDecoderToThread(decoders.last());
        }
        QVERIFY(manager.hasRunningThreads());
        // Every slot takes one before any takes two; the extra one joins the first.
        for (int i = 1; i < slotCount; ++i)
            QVERIFY(decoders.at(i)->thread() != decoders.at(i - 1)->thread());
        QCOMPARE(decoders.last()->thread(), decoders.first()->thread());
        QCOMPARE(manager.decoderThreads().first()->decoderCount(), 2);
        QThread* thread = decoders.first()->thread();
        QCOMPARE(thread->objectName(), QStringLiteral("DecoderThread"));
        QCOMPARE(thread->priority(), QThread::NormalPriority);

        for (QObject* d : decoders)
            QMetaObject::invokeMethod(d, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
        QCOMPARE(finished.count(), slotCount);
    }

    void decoderArrivingWhileTheOldThreadWindsDownGetsANewOne()
    {
        VideoThreadManager manager(nullptr, 2);
        DecoderThread* slot = manager.decoderThreads().first();
        QSignalSpy finished(slot, &DecoderThread::finished);
        QSignalSpy started(slot, &DecoderThread::started);

        Gate gate;
        auto* first = new QObject;
        manager.assignDecoderToThread(first);
        QThread* oldThread = first->thread();
        // The decoder goes while its thread is still busy, so that the thread
        // is winding down (quit, not yet ended) when the next decoder arrives.
        gate.blockOn = 0;
        onThreadOf(first, [&gate, first] {
            delete first;
            gate.pass(0);
        });
        QVERIFY(gate.waitEntered());
        QTRY_COMPARE(slot->decoderCount(), 0);
        QVERIFY(!slot->hasThread());

        auto* second = new QObject;
        manager.assignDecoderToThread(second);
        QVERIFY(second->thread() != oldThread);
        QCOMPARE(slot->liveThreadCount(), 2);
        QCOMPARE(started.count(), 2);
        gate.release.release();

        QTRY_COMPARE(slot->liveThreadCount(), 1);
        QCOMPARE(finished.count(), 0); // the new thread still runs
        QMetaObject::invokeMethod(second, &QObject::deleteLater);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(slot->liveThreadCount(), 0);
        QVERIFY(!manager.hasRunningThreads());
    }

    void encoderQueueKeepsTheNewestThree()
    {
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        gate.blockOn = 1;
        auto* encoder = new FakeEncoder(&gate);
        manager.assignEncoderToThread(encoder);
        QCOMPARE(encoder->thread()->objectName(), QStringLiteral("EncodingThread"));
        QCOMPARE(encoder->thread()->priority(), QThread::HighPriority);
        QList<int> out;
        connect(encoder, &EncoderBase::outVideoFrameData, this, [&](const VideoFrameData& d) { out << d.frameNumber; });

        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(1)); });
        QVERIFY(gate.waitEntered());
        // Five frames wait behind the one being encoded, one of them empty.
        for (int n : { 2, 3, -4, 5, 6 })
            onThreadOf(encoder, [=] { encoder->queueFrame(numbered(n)); });
        gate.release.release();
        QTRY_COMPARE(out, (QList<int> { 1, 5, 6 }));

        // After an empty result the next frame still goes through.
        onThreadOf(encoder, [=] {
            encoder->queueFrame(numbered(-7));
            encoder->queueFrame(numbered(8));
        });
        QTRY_COMPARE(out, (QList<int> { 1, 5, 6, 8 }));

        QSignalSpy finished(&manager, &VideoThreadManager::threadFinished);
        QCOMPARE(manager.encoderThreadCount(), 1);
        QMetaObject::invokeMethod(encoder, &QObject::deleteLater);
        QVERIFY(finished.wait(10000));
        QCOMPARE(manager.encoderThreadCount(), 0);
        QVERIFY(!manager.hasRunningThreads());
    }

    void stoppedEncoderDropsWhatWaits()
    {
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        gate.blockOn = 1;
        auto* encoder = new FakeEncoder(&gate);
        manager.assignEncoderToThread(encoder);
        QList<int> out;
        connect(encoder, &EncoderBase::outVideoFrameData, this, [&](const VideoFrameData& d) { out << d.frameNumber; });

        QSemaphore queued;
        QSemaphore resume;
        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(1)); });
        QVERIFY(gate.waitEntered());
        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(2)); });
        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(3)); });
        onThreadOf(encoder, [&] {
            queued.release();
            resume.acquire();
        });
        gate.release.release();
        QVERIFY(queued.tryAcquire(1, 10000));
        QCOMPARE(encoder->queueLength(), 2);
        encoder->setProcessing(false); // from the main thread, as the surface does
        resume.release();

        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(4)); });
        QTRY_COMPARE(encoder->queueLength(), 0);
        QTest::qWait(100); // a wrongly encoded frame would arrive now
        QCOMPARE(out, QList<int> { 1 });
        QMetaObject::invokeMethod(encoder, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void decoderKeepsOrderAndSkipsEmptyPictures()
    {
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        auto* decoder = new FakeDecoder(&gate);
        // A thousand frames in a second or two are more than a stream may
        // bring (its budget has tests of its own): a clock a second further on
        // at every look keeps the budget full.
        decoder->setDecodeBudget(std::make_shared<DecodeBudget>(
            [t = std::chrono::milliseconds(0)]() mutable { return t += std::chrono::seconds(1); }));
        manager.assignDecoderToThread(decoder);
        QList<int> out;
        collectPictures(decoder, this, &out);

        QList<int> expected;
        // Batches well below the queue cap, as frames arrive from a relay: fed
        // from the main thread, as the decoder object does, while the slot
        // decodes.
        for (int n = 0; n < 1000; ++n) {
            decoder->queueFrameData(numberedData(n, n % 100 == 0));
            if (n % 10 != 3)
                expected << n;
            if (n % 20 == 19)
                QTRY_COMPARE(out.size() + decoder->droppedPictures(), expected.size());
        }
        QVERIFY(tookInOrderOrDropped(out, expected, decoder->droppedPictures()));
        QMetaObject::invokeMethod(decoder, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void disabledDecoderDropsItsQueue()
    {
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        gate.blockOn = 0;
        auto* decoder = new FakeDecoder(&gate);
        manager.assignDecoderToThread(decoder);
        QList<int> out;
        collectPictures(decoder, this, &out);

        QSemaphore queued;
        QSemaphore resume;
        onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(0, true)); });
        QVERIFY(gate.waitEntered());
        for (int n = 1; n <= 5; ++n)
            onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(n, false)); });
        onThreadOf(decoder, [&] {
            queued.release();
            resume.acquire();
        });
        gate.release.release();
        QVERIFY(queued.tryAcquire(1, 10000));
        QCOMPARE(decoder->queueLength(), 5);
        decoder->setEnabled(false); // from the main thread, as the decoder object does
        QCOMPARE(decoder->queueLength(), 0);
        resume.release();
        onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(10, true)); });
        // Frame 0's picture, still waiting for the main thread, went with the queue.
        QTest::qWait(100); // a wrongly decoded frame would arrive now
        QCOMPARE(out, QList<int> {});
        QCOMPARE(decoder->queueLength(), 0);
        QMetaObject::invokeMethod(decoder, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    // A decoder that falls behind must not grow its queue without bound, and
    // must never decode a delta frame after a gap.
    void floodedDecoderDropsToAKeyframe_data()
    {
        QTest::addColumn<int>("flood"); // frames arriving while frame 0 decodes
        QTest::addColumn<QList<int>>("keyframes");
        QTest::addColumn<QList<int>>("expected"); // every picture decoded, the six after the flood included
        const int cap = DecoderBase::maxQueueLength;
        const auto pictures = [](int from, int to) {
            QList<int> numbers;
            for (int n = from; n <= to; ++n)
                if (n % 10 != 3)
                    numbers << n;
            return numbers;
        };
        QTest::newRow("no overflow at the cap") << cap << QList<int> {} << pictures(0, cap + 6);
        QTest::newRow("drops to the newest queued keyframe")
            << 40 << QList<int> { 20 } << (QList<int> { 0 } + pictures(20, 46));
        QTest::newRow("without a keyframe waits for the next") << 40 << QList<int> { 45 } << QList<int> { 0, 45, 46 };
    }

    void floodedDecoderDropsToAKeyframe()
    {
        QFETCH(int, flood);
        QFETCH(QList<int>, keyframes);
        QFETCH(QList<int>, expected);
        LogCapture::instance().clear();
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        gate.blockOn = 0;
        auto* decoder = new FakeDecoder(&gate);
        manager.assignDecoderToThread(decoder);
        QList<int> out;
        collectPictures(decoder, this, &out);

        onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(0, true)); });
        QVERIFY(gate.waitEntered());
        for (int n = 1; n <= flood; ++n)
            onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(n, keyframes.contains(n))); });
        gate.release.release();
        QTRY_VERIFY(decoder->queueLength() == 0 && out.size() >= 1);
        // Frames after the flood: a delta, then (where the table has one) a key.
        for (int n = flood + 1; n <= flood + 6; ++n)
            onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(n, keyframes.contains(n))); });
        // The last picture expected is the last frame fed, so nothing can follow it.
        QTRY_COMPARE(out.size() + decoder->droppedPictures(), expected.size());
        QVERIFY(tookInOrderOrDropped(out, expected, decoder->droppedPictures()));
        QVERIFY(decoder->queueLength() <= DecoderBase::maxQueueLength);
        const bool overflowed = flood > DecoderBase::maxQueueLength;
        CapturedRecord rec;
        QCOMPARE(LogCapture::instance().find("decoder queue overflow", &rec), overflowed);
        QMetaObject::invokeMethod(decoder, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    // A stream is decoded no faster than it can be shown: its budget holds
    // the busiest stream we send with room to spare and a burst after a
    // stall, and what goes beyond it is dropped before any decoding.
    void decodesNoMoreThanCanBeShown_data()
    {
        QTest::addColumn<Arrivals>("arrivals");
        QTest::addColumn<QSize>("pictureSize"); // what the decoder makes; invalid: the size the frame says
        QTest::addColumn<int>("minDecoded");
        QTest::addColumn<int>("maxDecoded");
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        // 48 Mpx at once, then 24 Mpx a second: 9.2 Mpx a picture at the largest size.
        QTest::newRow("largest keyframes, unpaced") << paced(largest, 300, 0) << QSize() << 5 << 5;
        QTest::newRow("largest keyframes, 100 a second for 10 s") << paced(largest, 1000, 100) << QSize() << 30 << 32;
        QTest::newRow("a camera at 448x336, 30 a second for 10 s")
            << paced(QSize(448, 336), 300, 30, 0, 60) << QSize() << 300 << 300;
        QTest::newRow("a large shared screen at 1920x1000, 10 a second for 10 s")
            << paced(QSize(1920, 1000), 100, 10, 0, 50) << QSize() << 100 << 100;
        QTest::newRow("that screen after a 2 s stall: 20 at once, then 10 a second")
            << paced(QSize(1920, 1000), 20, 0, 0, 50) + paced(QSize(1920, 1000), 100, 10, 100, 50) << QSize() << 120
            << 120;
        // Every picture is charged at least a sixtieth of a second's pixels.
        QTest::newRow("tiny frames, 1000 a second for 2 s")
            << paced(QSize(64, 48), 2000, 1000) << QSize() << 235 << 245;
        QTest::newRow("frames saying 64x48 that make 3840x2400 pictures")
            << paced(QSize(64, 48), 300, 0) << largest << 5 << 6;
    }
    void decodesNoMoreThanCanBeShown()
    {
        QFETCH(Arrivals, arrivals);
        QFETCH(QSize, pictureSize);
        QFETCH(int, minDecoded);
        QFETCH(int, maxDecoded);
        std::chrono::milliseconds now { 0 };
        SizedDecoder dec(pictureSize);
        dec.setDecodeBudget(std::make_shared<DecodeBudget>([&now] { return now; }));
        feed(dec, arrivals, now);
        const int decoded = dec.decoded.size();
        QVERIFY2(decoded >= minDecoded && decoded <= maxDecoded, qPrintable(QString::number(decoded)));
        QCOMPARE(dec.decodeBudget().admitted(), decoded);
        QCOMPARE(dec.decodeBudget().dropped(), arrivals.size() - decoded);
    }

    // Past the budget the decoder drops to the next keyframe it may decode:
    // delta frames after a gap would predict from a picture it never made.
    void pastTheBudgetWaitsForAKeyframe()
    {
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        std::chrono::milliseconds now { 0 };
        SizedDecoder dec { QSize() };
        dec.setDecodeBudget(std::make_shared<DecodeBudget>([&now] { return now; }));
        LogCapture::instance().clear();
        // Six keyframes at once (the sixth refused), deltas ten seconds on,
        // when the budget is full again, then a keyframe and a delta.
        feed(dec,
            paced(largest, 6, 0) + paced(largest, 4, 10, 10000, 0) + paced(largest, 1, 0, 11000)
                + paced(largest, 1, 0, 11100, 0),
            now);
        QCOMPARE(dec.decoded, (QList<int> { 0, 1, 2, 3, 4, 10, 11 }));
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find(
            "stream brings more than can be shown, dropping frames up to the next keyframe", &rec));
    }

    // A slot that decodes faster than the main thread presents must not pile
    // up pictures (13.8 MB each at 3840x2400) in queued signals: only the
    // newest waits, and the main thread takes that one.
    void picturesWaitingForABusyMainThreadAreReplacedByTheNewest()
    {
        VideoThreadManager manager(nullptr, 2);
        Gate gate;
        gate.blockOn = 29;
        auto* decoder = new FakeDecoder(&gate);
        manager.assignDecoderToThread(decoder);
        QList<int> out;
        collectPictures(decoder, this, &out);
        const int liveBefore = CountedBuffer::live;

        // Fed from the main thread (no more than the queue holds), which then
        // stays busy, without an event loop, while the slot decodes all but
        // the last.
        for (int n = 0; n < 30; ++n)
            decoder->queueFrameData(numberedData(n, n == 0));
        QVERIFY(gate.waitEntered());
        QCOMPARE(CountedBuffer::live - liveBefore, 1);
        gate.release.release();

        QList<int> decoded;
        for (int n = 0; n < 30; ++n)
            if (n % 10 != 3)
                decoded << n;
        QTRY_COMPARE(out.size() + decoder->droppedPictures(), decoded.size());
        QVERIFY2(out.size() <= 2, qPrintable(QStringLiteral("%1 pictures taken").arg(out.size())));
        QVERIFY(tookInOrderOrDropped(out, decoded, decoder->droppedPictures()));
        QMetaObject::invokeMethod(decoder, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
        QCOMPARE(CountedBuffer::live, liveBefore);
    }

    // The application's quit check: it ends the loop only when the manager has
    // no thread left, even with codecs caught inside a frame.
    void quitGateWaitsForCodecsInsideAFrame()
    {
        auto* manager = new VideoThreadManager(nullptr, 4);
        Gate encoderGate;
        encoderGate.blockOn = 1;
        Gate decoderGate;
        decoderGate.blockOn = 1;
        auto* encoder = new FakeEncoder(&encoderGate);
        auto* decoder = new FakeDecoder(&decoderGate);
        manager->assignEncoderToThread(encoder);
        manager->assignDecoderToThread(decoder);
        onThreadOf(encoder, [=] { encoder->queueFrame(numbered(1)); });
        onThreadOf(decoder, [=] { decoder->queueFrameData(numberedData(1, true)); });
        QVERIFY(encoderGate.waitEntered());
        QVERIFY(decoderGate.waitEntered());

        // What the surface and the decoder object do when they let go.
        encoder->setProcessing(false);
        decoder->setEnabled(false);
        QMetaObject::invokeMethod(encoder, &QObject::deleteLater);
        QMetaObject::invokeMethod(decoder, &QObject::deleteLater);

        QEventLoop loop;
        bool quitAllowed = false;
        connect(manager, &VideoThreadManager::threadFinished, &loop, [&] {
            if (!manager->hasRunningThreads()) {
                quitAllowed = true;
                loop.quit();
            }
        });
        QTimer::singleShot(200, [&] {
            QVERIFY(manager->hasRunningThreads()); // both still inside their frame
            encoderGate.release.release();
            decoderGate.release.release();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(quitAllowed);
        delete manager; // would abort on a running QThread
        QCOMPARE(VideoThreadManager::instance(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestVideoThreads)
#include "test_video_threads.moc"
