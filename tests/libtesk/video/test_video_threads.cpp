#include "codec/decoder_base.h"
#include "codec/decoder_thread.h"
#include "codec/decoder_turns.h"
#include "codec/encoder_base.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_decoder.h"
#include "codec/vpx_encoder.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"

#include <QAbstractVideoBuffer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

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

// The clocks of a machine that decodes: the wall clock every budget drains
// by, and the CPU time of each decoder thread.
struct Machine {
    std::chrono::nanoseconds wall { 0 };
    std::shared_ptr<DecodeBudget> budget()
    {
        return std::make_shared<DecodeBudget>([this] { return wall; });
    }
};

// What a picture of `size` costs a machine that decodes a pixel in `ns`
// nanoseconds of one processor.
std::chrono::nanoseconds decodeCost(QSize size, double ns)
{
    return std::chrono::nanoseconds(qint64(double(size.width()) * double(size.height()) * ns));
}

// A decoder on a machine of its own: each decode takes the CPU time its
// picture costs (whatever size the frame says it is), and, as the only work
// of its thread, the same time on the wall clock unless told that other
// threads run beside it.
class CostedDecoder : public DecoderBase {
public:
    CostedDecoder(Machine& machine, QSize pictureSize, double nsPerPixel, bool ownsTheClock = true)
        : machine_(machine)
        , cost_(decodeCost(pictureSize, nsPerPixel))
        , pictureSize_(pictureSize)
        , ownsTheClock_(ownsTheClock)
    {
        setCpuClock([this] { return cpu_; });
    }
    QVideoFrame decodeFrame(const VideoFrameData& data) override
    {
        decoded << data.frameNumber;
        cpu_ += cost_;
        if (ownsTheClock_)
            machine_.wall += cost_;
        QVideoFrame picture(new CountedBuffer, pictureSize_, QVideoFrame::Format_YUV420P);
        picture.setStartTime(data.frameNumber);
        return picture;
    }
    std::chrono::nanoseconds cpu() const { return cpu_; }
    std::chrono::nanoseconds cost() const { return cost_; }
    QList<int> decoded;

private:
    Machine& machine_;
    std::chrono::nanoseconds cost_;
    std::chrono::nanoseconds cpu_ { 0 };
    QSize pictureSize_;
    bool ownsTheClock_;
};

struct Arrival {
    qint64 ms;
    QSize size;
    bool keyframe;
};
using Arrivals = QList<Arrival>;

// `seconds` of a stream of one size, `perSecond` frames a second from
// `startMs`, a keyframe every `keyEvery` frames (the first is one).
Arrivals stream(QSize size, double perSecond, double seconds, qint64 startMs = 0, int keyEvery = 128)
{
    Arrivals out;
    const int count = int(perSecond * seconds);
    for (int i = 0; i < count; ++i)
        out << Arrival { startMs + qint64(i * 1000.0 / perSecond), size, i % keyEvery == 0 };
    return out;
}

// The same stream with nothing for `stallSeconds` after `atSecond`: what the
// relay held meanwhile arrives at once when the network comes back.
Arrivals stalled(const Arrivals& arrivals, double atSecond, double stallSeconds)
{
    Arrivals out;
    const qint64 from = qint64(atSecond * 1000);
    const qint64 to = qint64((atSecond + stallSeconds) * 1000);
    for (Arrival a : arrivals) {
        if (a.ms >= from && a.ms < to)
            a.ms = to;
        out << a;
    }
    return out;
}

// The decoder thread's turn for one frame, as its queued call or its budget
// timer gives it.
void decodeOne(DecoderBase& dec)
{
    QMetaObject::invokeMethod(&dec, "processNextDataFrame", Qt::DirectConnection);
}

VideoFrameData arrivalData(const Arrival& a, int number)
{
    return VideoFrameData(VideoCodec::VP8, a.keyframe, a.size, 1000, number, QByteArray(1, 'x'));
}

// The frames reach the decoder thread as they arrive, and it decodes each as
// soon as it is done with the one before (a frame that arrives while it works
// waits); its clock runs on while it does.
void feed(CostedDecoder& dec, Machine& machine, const Arrivals& arrivals)
{
    int n = 0;
    for (const Arrival& a : arrivals) {
        machine.wall = std::max(machine.wall, std::chrono::nanoseconds(std::chrono::milliseconds(a.ms)));
        dec.queueFrameData(arrivalData(a, n++));
        QCoreApplication::sendPostedEvents(&dec);
    }
}

// Runs f on obj's thread, in order with the frames queued there before it.
void onThreadOf(QObject* obj, std::function<void()> f)
{
    QMetaObject::invokeMethod(obj, std::move(f), Qt::QueuedConnection);
}

// The thread id of the thread obj lives on.
pid_t tidOf(QObject* obj)
{
    std::atomic<pid_t> tid { 0 };
    onThreadOf(obj, [&tid] { tid = static_cast<pid_t>(syscall(SYS_gettid)); });
    QElapsedTimer t;
    t.start();
    while (tid == 0 && t.elapsed() < 10000)
        QThread::msleep(1);
    return tid;
}

// A thread's nice value as the kernel shows it: field 19 of its stat line,
// counted after the command name, which may hold spaces and brackets.
int niceOf(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields.at(16).toInt() : -100;
}

// Decoders sharing one slot's turns on the test's own thread, each turn
// given at once as the slot's thread would give it: frames arrive by the
// machine's wall clock, and a decoder's turn moves that clock on by what its
// frame cost.
struct SharedSlot {
    Machine machine;
    DecoderTurns turns;
    std::vector<std::unique_ptr<CostedDecoder>> decoders;
    int fed = 0;

    CostedDecoder& add(QSize pictureSize)
    {
        decoders.push_back(std::make_unique<CostedDecoder>(machine, pictureSize, 3.7));
        CostedDecoder& dec = *decoders.back();
        dec.setDecodeBudget(machine.budget());
        turns.join(&dec);
        dec.setTurns(&turns);
        return dec;
    }
    // A flood: the decoder always has a frame waiting.
    static void topUp(CostedDecoder& dec, int& fed)
    {
        while (dec.queueLength() < 2)
            dec.queueFrameData(numberedData(fed++, true));
    }
    // The slot decodes until the wall clock reaches `untilMs`, or idles
    // until then when no frame waits.
    void runUntil(qint64 untilMs, const std::function<void()>& beforeTurn)
    {
        const std::chrono::nanoseconds until = std::chrono::milliseconds(untilMs);
        while (machine.wall < until) {
            beforeTurn();
            if (!turns.runTurn())
                machine.wall += std::chrono::milliseconds(1);
        }
    }
    ~SharedSlot()
    {
        for (auto& dec : decoders)
            dec->setTurns(nullptr);
        for (auto& dec : decoders)
            turns.leave(dec.get());
    }
};

// A VP8 decoder that notes, for each of its frames, how many frames of
// another decoder were decoded between the frame's arrival and its own.
class WatchedVpxDec : public VpxDec {
public:
    WatchedVpxDec(std::atomic<int>* othersDone, bool countsItself)
        : othersDone_(othersDone)
        , countsItself_(countsItself)
    {
    }
    // The feeding thread, just before it hands the frame in.
    void arriving(int frameNumber)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arrivedAt_[frameNumber] = *othersDone_;
    }
    QVideoFrame decodeFrame(const VideoFrameData& data) override
    {
        QVideoFrame picture = VpxDec::decodeFrame(data);
        if (countsItself_) {
            ++*othersDone_;
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            mostPassedBy_ = std::max(mostPassedBy_, *othersDone_ - arrivedAt_[data.frameNumber]);
            ++decoded_;
        }
        return picture;
    }
    int mostPassedBy() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return mostPassedBy_;
    }
    int decoded() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return decoded_;
    }

private:
    std::atomic<int>* othersDone_;
    bool countsItself_;
    mutable std::mutex mutex_;
    std::map<int, int> arrivedAt_;
    int mostPassedBy_ = 0;
    int decoded_ = 0;
};

// Frames of a VP8 stream of one size, a keyframe first.
QList<VideoFrameData> vp8Frames(QSize size, int count, int bitsPerFrame)
{
    VpxEnc enc(VideoCodec::VP8, bitsPerFrame, 0);
    QList<VideoFrameData> out;
    for (int t = 0; out.size() < count; ++t) {
        VideoFrameData d = enc.encodeFrame(frameOf(patternI420(size, t), size));
        if (d.data.isEmpty())
            continue;
        d.frameNumber = out.size();
        out << d;
    }
    return out;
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

    // No guard costs a genuine stream a frame: whatever another sender sends
    // up to 3840x2160 at 30 a second or full HD at 60, of any size, and what
    // a relay held through a stall of up to 10 s, all of it is decoded, on a
    // machine slow enough that 4K at 30 a second takes 0.93 of a core.
    void genuineStreamsAreDecodedWhole_data()
    {
        QTest::addColumn<Arrivals>("arrivals");
        const QSize uhd(3840, 2160);
        const QSize fullHd(1920, 1080);
        QTest::newRow("3840x2160, 30 a second") << stream(uhd, 30, 10);
        QTest::newRow("1920x1080, 60 a second") << stream(fullHd, 60, 10);
        QTest::newRow("1920x1080, 30 a second") << stream(fullHd, 30, 10);
        QTest::newRow("1920x1080, 20 a second") << stream(fullHd, 20, 10);
        QTest::newRow("1920x1080, 15 a second") << stream(fullHd, 15, 10);
        QTest::newRow("1917x1079, 30 a second") << stream(QSize(1917, 1079), 30, 10);
        QTest::newRow("3838x2158, 30 a second") << stream(QSize(3838, 2158), 30, 10);
        QTest::newRow("641x479, 60 a second") << stream(QSize(641, 479), 60, 10);
        QTest::newRow("a 1920x1000 share, 10 a second, after a 3 s stall")
            << stalled(stream(QSize(1920, 1000), 10, 13, 0, 50), 2, 3);
        QTest::newRow("1920x1080 at 30 after a 10 s stall") << stalled(stream(fullHd, 30, 30), 5, 10);
        QTest::newRow("1920x1080 at 60 after a 10 s stall") << stalled(stream(fullHd, 60, 30), 5, 10);
        QTest::newRow("3840x2160 at 30 after a 10 s stall") << stalled(stream(uhd, 30, 30), 5, 10);
        QTest::newRow("size changes: 1280x720, 1920x1080, 3840x2160 at 30")
            << stream(QSize(1280, 720), 30, 5) + stream(fullHd, 30, 5, 5000) + stream(uhd, 30, 5, 10000);
    }
    void genuineStreamsAreDecodedWhole()
    {
        QFETCH(Arrivals, arrivals);
        Machine machine;
        // 31 ms for a 3840x2160 picture.
        const double nsPerPixel = 31e6 / (3840.0 * 2160.0);
        CostedDecoder dec(machine, arrivals.first().size, nsPerPixel);
        dec.setDecodeBudget(machine.budget());
        LogCapture::instance().clear();
        feed(dec, machine, arrivals);
        QCOMPARE(dec.decoded.size(), arrivals.size());
        QCOMPARE(dec.decodeBudget().decoded(), arrivals.size());
        QCOMPARE(dec.decodeBudget().waits(), 0);
        QCOMPARE(dec.queueLength(), 0);
        CapturedRecord rec;
        QVERIFY(!LogCapture::instance().find(
            "stream takes more than its share of the processor to decode, decoding it slower", &rec));
    }

    // A stream that is decoded more than once at a time (several decoders
    // show it, each on a slot of its own) gets a core among them, however
    // dear its frames are: the decoders wait for room in turn, and what they
    // take together over 20 s is a core's worth and the window, not more and
    // not much less. The frames all say they are 64x48: what counts is what
    // they cost.
    void decodersOfOneStreamShareACore_data()
    {
        QTest::addColumn<int>("decoders");
        QTest::addColumn<QSize>("pictureSize"); // what the frames make, whatever they say
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        QTest::newRow("one decoder, largest keyframes") << 1 << largest;
        QTest::newRow("two decoders, largest keyframes") << 2 << largest;
        QTest::newRow("four decoders, largest keyframes") << 4 << largest;
        QTest::newRow("three decoders, full HD") << 3 << QSize(1920, 1080);
    }
    void decodersOfOneStreamShareACore()
    {
        QFETCH(int, decoders);
        QFETCH(QSize, pictureSize);
        Machine machine;
        const auto budget = machine.budget();
        std::vector<std::unique_ptr<CostedDecoder>> decs;
        for (int i = 0; i < decoders; ++i) {
            // On slots of their own: they work side by side, so the clock
            // moves on by one frame's time while each decodes one.
            decs.push_back(std::make_unique<CostedDecoder>(machine, pictureSize, 3.7, false));
            decs.back()->setDecodeBudget(budget);
        }
        const auto cost = decs.front()->cost();
        const auto seconds = std::chrono::seconds(20);
        int fed = 0;
        // An unpaced flood: each decoder always has the next frame, and one
        // that had to wait tries again as its timer would.
        while (machine.wall < seconds) {
            for (auto& dec : decs) {
                if (dec->queueLength() == 0)
                    dec->queueFrameData(numberedData(fed++, true));
                emit dec->queueDataProcessing();
                QCoreApplication::sendPostedEvents(dec.get());
            }
            machine.wall += cost;
        }
        std::chrono::nanoseconds cpu { 0 };
        for (const auto& dec : decs)
            cpu += dec->cpu();
        const double cores = double(cpu.count()) / double(std::chrono::nanoseconds(seconds).count());
        const double most = DecodeBudget::streamCores
            + (DecodeBudget::streamCores * DecodeBudget::streamWindowSeconds + decoders * cost.count() / 1e9) / 20.0;
        const QString figures
            = QStringLiteral("%1 cores, at most %2, %3 waits").arg(cores).arg(most).arg(budget->waits());
        QVERIFY2(cores <= most, qPrintable(figures));
        QVERIFY2(cores >= 0.9 * std::min<double>(decoders, DecodeBudget::streamCores), qPrintable(figures));
        QCOMPARE(budget->waits() > 0, decoders > 1);
    }

    // The feeder is asked to wait once a few frames wait, or once the budget
    // is spent, and told when it may go on: when half of them are decoded, or
    // when the budget has room again.
    void feederWaitsForTheDecoder()
    {
        Machine machine;
        CostedDecoder dec(machine, QSize(1920, 1080), 3.7, false);
        dec.setDecodeBudget(machine.budget());
        QSignalSpy ready(&dec, &DecoderBase::readyForMore);
        const int ahead = DecoderBase::feedAheadFrames;
        for (int n = 0; n < ahead - 1; ++n)
            dec.queueFrameData(numberedData(n, n == 0));
        QVERIFY(!dec.askToWait());
        dec.queueFrameData(numberedData(ahead - 1, false));
        QVERIFY(dec.askToWait());
        // Decoding one at a time: the feeder hears once, at half the frames.
        for (int left = ahead - 1; left >= 0; --left) {
            decodeOne(dec);
            QCOMPARE(dec.queueLength(), left);
            QCOMPARE(ready.count(), left <= ahead / 2 ? 1 : 0);
        }
        // A spent budget: the decoder keeps the next frame and the feeder waits
        // until the budget has room again, whatever the queue holds.
        auto budget = machine.budget();
        dec.setDecodeBudget(budget);
        budget->charge(std::chrono::seconds(6));
        dec.queueFrameData(numberedData(100, true));
        QCoreApplication::sendPostedEvents(&dec);
        QCOMPARE(dec.queueLength(), 1);
        QCOMPARE(budget->waits(), 1);
        QVERIFY(dec.askToWait());
        machine.wall += budget->untilRoom();
        decodeOne(dec);
        QCOMPARE(dec.queueLength(), 0);
        QCOMPARE(dec.decoded.last(), 100);
        QCOMPARE(ready.count(), 2);
        QVERIFY(!dec.askToWait());
    }

    // Decoders of different streams on one slot: a stream that costs little
    // is decoded at its own pace beside floods that would take the whole
    // slot, and the floods share what it leaves. Each frame of the cheap
    // stream waits at most for the flood's frame in hand and the few of its
    // own that arrived meanwhile; the floods' frames are 3840x2400
    // keyframes, 34 ms each. (When all start at once, each flood's first
    // frame may come first: none has used anything yet.)
    void aCheapStreamKeepsItsPaceBesideFloods_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("perSecond");
        QTest::addColumn<int>("floods");
        QTest::newRow("640x480 at 30 beside one flood") << QSize(640, 480) << 30.0 << 1;
        QTest::newRow("640x480 at 30 beside three floods") << QSize(640, 480) << 30.0 << 3;
        QTest::newRow("1920x1080 at 30 beside one flood") << QSize(1920, 1080) << 30.0 << 1;
        QTest::newRow("1920x1080 at 60 beside one flood") << QSize(1920, 1080) << 60.0 << 1;
        QTest::newRow("641x479 at 60 beside three floods") << QSize(641, 479) << 60.0 << 3;
    }
    void aCheapStreamKeepsItsPaceBesideFloods()
    {
        QFETCH(QSize, size);
        QFETCH(double, perSecond);
        QFETCH(int, floods);
        SharedSlot slot;
        std::vector<CostedDecoder*> flooding;
        for (int i = 0; i < floods; ++i)
            flooding.push_back(&slot.add(QSize(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight)));
        CostedDecoder& cheap = slot.add(size);
        // The floods are under way when the stream starts.
        const Arrivals arrivals = stream(size, perSecond, 9, 1000);
        int arrived = 0;
        int cheapFed = 0;
        std::chrono::nanoseconds mostLate { 0 };
        while (slot.machine.wall < std::chrono::seconds(10)) {
            while (arrived < arrivals.size() && std::chrono::milliseconds(arrivals.at(arrived).ms) <= slot.machine.wall)
                cheap.queueFrameData(arrivalData(arrivals.at(arrived++), cheapFed++));
            for (CostedDecoder* dec : flooding)
                SharedSlot::topUp(*dec, slot.fed);
            const int before = cheap.decoded.size();
            QVERIFY(slot.turns.runTurn());
            if (cheap.decoded.size() > before) {
                const auto late = slot.machine.wall - std::chrono::milliseconds(arrivals.at(cheap.decoded.last()).ms);
                mostLate = std::max(mostLate, late);
            }
        }
        const auto floodCost = flooding.front()->cost();
        const double interval = 1e9 / perSecond;
        const std::chrono::nanoseconds allowed
            = floodCost + cheap.cost() * qint64(2 + std::ceil(double(floodCost.count()) / interval));
        std::chrono::nanoseconds floodCpu { 0 };
        for (CostedDecoder* dec : flooding)
            floodCpu += dec->cpu();
        const QString figures = QStringLiteral("%1 of %2 decoded, latest %3 ms (allowed %4 ms), floods %5 s")
                                    .arg(cheap.decoded.size())
                                    .arg(arrived)
                                    .arg(mostLate.count() / 1e6)
                                    .arg(allowed.count() / 1e6)
                                    .arg(floodCpu.count() / 1e9);
        QVERIFY2(cheap.decoded.size() >= arrived - 1, qPrintable(figures));
        QVERIFY2(mostLate <= allowed, qPrintable(figures));
        // The floods had all the rest of the slot, and shared it.
        QVERIFY2(floodCpu >= (slot.machine.wall - cheap.cpu()) * 95 / 100, qPrintable(figures));
        for (CostedDecoder* dec : flooding)
            QVERIFY2(dec->cpu() >= floodCpu / floods - floodCost, qPrintable(figures));
    }

    // A decoder that had nothing to do for a while comes back about level
    // with the one that kept the slot busy (ahead by the credit of a waking
    // decoder and the frame the busy one had in hand), not ahead by all it
    // left unused: it does not then keep the slot to itself.
    void anIdleDecoderComesBackLevelNotAhead()
    {
        SharedSlot slot;
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        CostedDecoder& busy = slot.add(largest);
        CostedDecoder& back = slot.add(largest);
        slot.runUntil(5000, [&] { SharedSlot::topUp(busy, slot.fed); });
        const auto busyBefore = busy.cpu();
        QCOMPARE(back.cpu().count(), 0);
        slot.runUntil(7000, [&] {
            SharedSlot::topUp(busy, slot.fed);
            SharedSlot::topUp(back, slot.fed);
        });
        const auto busySince = busy.cpu() - busyBefore;
        const std::chrono::nanoseconds credit(qint64(DecoderTurns::wakeCreditSeconds * 1e9));
        QVERIFY2(back.cpu() - busySince <= 2 * busy.cost() + credit && busySince - back.cpu() <= busy.cost(),
            qPrintable(QStringLiteral("%1 s and %2 s").arg(busySince.count() / 1e9).arg(back.cpu().count() / 1e9)));
    }

    // A new decoder goes to the slot whose decoders took least of the
    // processor lately, whatever their number: here the first slot has one
    // dear decoder, the second one cheap one and then two.
    void newDecoderGoesToTheLeastLoadedSlot()
    {
        VideoThreadManager manager(nullptr, 4);
        QCOMPARE(manager.decoderSlotCount(), 2);
        Machine machine;
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        // On slots of their own, with CPU clocks of their own: a 3840x2400
        // keyframe costs 34 ms, a 640x480 frame 1.1 ms.
        auto* dear = new CostedDecoder(machine, largest, 3.7, false);
        auto* cheap = new CostedDecoder(machine, QSize(640, 480), 3.7, false);
        manager.assignDecoderToThread(dear);
        manager.assignDecoderToThread(cheap);
        QVERIFY(dear->thread() != cheap->thread());
        for (int n = 0; n < 6; ++n) {
            dear->queueFrameData(numberedData(n, true));
            cheap->queueFrameData(numberedData(n, true));
        }
        QTRY_COMPARE(dear->decodeBudget().decoded() + cheap->decodeBudget().decoded(), 12);
        DecoderThread* dearSlot = manager.decoderThreads().at(0);
        DecoderThread* cheapSlot = manager.decoderThreads().at(1);
        QVERIFY2(dearSlot->load() > cheapSlot->load() + 0.05,
            qPrintable(QStringLiteral("%1 and %2").arg(dearSlot->load()).arg(cheapSlot->load())));

        QList<QObject*> more { new QObject, new QObject };
        for (QObject* d : more) {
            manager.assignDecoderToThread(d);
            QCOMPARE(d->thread(), cheap->thread());
        }
        QCOMPARE(cheapSlot->decoderCount(), 3);
        QCOMPARE(dearSlot->decoderCount(), 1);
        for (QObject* d : more + QList<QObject*> { dear, cheap })
            QMetaObject::invokeMethod(d, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    // With one slot, a real 640x480 stream beside an unpaced flood of real
    // 3840x2400 keyframes: the relay hands its frames in threes every tenth
    // of a second (30 a second), and each one is decoded before the flood's
    // second frame after its arrival, however slow the machine. Taking turns
    // frame by frame, the third of each three waited for three of the
    // flood's.
    void realCheapStreamIsDecodedAtItsPaceBesideAFlood()
    {
        VideoThreadManager manager(nullptr, 3);
        QCOMPARE(manager.decoderSlotCount(), 1);
        const QList<VideoFrameData> cheapFrames = vp8Frames(QSize(640, 480), 30, 15000);
        QList<VideoFrameData> dearFrame = vp8Frames(QSize(3840, 2400), 1, 500000);
        QVERIFY(dearFrame.first().keyframe);
        std::atomic<int> floodDone { 0 };
        auto* flood = new WatchedVpxDec(&floodDone, true);
        auto* cheap = new WatchedVpxDec(&floodDone, false);
        manager.assignDecoderToThread(flood);
        manager.assignDecoderToThread(cheap);
        QCOMPARE(cheap->thread(), flood->thread());

        int fed = 0;
        int floodFed = 0;
        QTimer feeder;
        connect(&feeder, &QTimer::timeout, this, [&] {
            while (flood->queueLength() < 3) {
                VideoFrameData f = dearFrame.first();
                f.frameNumber = floodFed++;
                flood->queueFrameData(f);
            }
            for (int i = 0; i < 3 && fed < cheapFrames.size(); ++i, ++fed) {
                cheap->arriving(fed);
                cheap->queueFrameData(cheapFrames.at(fed));
            }
        });
        // The flood is under way before the stream starts.
        feeder.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(floodDone > 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cheap->decoded(), cheapFrames.size(), 60000);
        feeder.stop();
        QVERIFY2(cheap->mostPassedBy() <= 2,
            qPrintable(QStringLiteral("a frame waited for %1 of the flood's").arg(cheap->mostPassedBy())));
        flood->setEnabled(false);
        QMetaObject::invokeMethod(flood, &QObject::deleteLater);
        QMetaObject::invokeMethod(cheap, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 20000);
    }

    // The decoder threads take a lower share of the processor than the rest
    // of the process, each by its own nice value: the window, the voice and
    // the own camera's encoder come first when the slots are all busy.
    void decoderThreadsTakeALowerShareOfTheProcessor()
    {
        errno = 0;
        const int processNice = getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        const int mainTid = static_cast<int>(syscall(SYS_gettid));
        QCOMPARE(niceOf(mainTid), processNice);

        VideoThreadManager manager(nullptr, 4);
        Gate gate;
        auto* encoder = new FakeEncoder(&gate);
        manager.assignEncoderToThread(encoder);
        QList<QObject*> decoders { new FakeDecoder(&gate), new FakeDecoder(&gate), new FakeDecoder(&gate) };
        for (QObject* d : decoders)
            manager.assignDecoderToThread(d);
        QCOMPARE(decoders.at(0)->thread(), decoders.at(2)->thread());
        QVERIFY(decoders.at(0)->thread() != decoders.at(1)->thread());

        const int lowered = std::max(processNice, DecoderThread::niceValue);
        QVERIFY(lowered > processNice || processNice >= DecoderThread::niceValue);
        for (QObject* d : decoders)
            QCOMPARE(niceOf(tidOf(d)), lowered);
        QCOMPARE(niceOf(tidOf(encoder)), processNice);
        QCOMPARE(niceOf(mainTid), processNice);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), processNice);

        for (QObject* d : decoders + QList<QObject*> { encoder })
            QMetaObject::invokeMethod(d, &QObject::deleteLater);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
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
