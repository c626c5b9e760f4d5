#include "codec/decoder_base.h"
#include "codec/encoder_base.h"
#include "codec/theora_encoder.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "stream/marlix_stream.h"
#include "video/picture_hold_time.h"
#include "video/picture_pacer.h"
#include "video/video_decoder.h"
#include "video/video_encoder.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"
#include "fake_stream.h"
#include "recording_surface.h"

#include <QAbstractVideoSurface>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QVideoSurfaceFormat>
#include <QtTest>

#include <chrono>

namespace {

QList<VideoFrameData> vp8Frames(QSize size, int count, int firstT = 0)
{
    VpxEnc enc(VideoCodec::VP8, 15000, 0);
    QList<VideoFrameData> out;
    for (int t = firstT; t < firstT + count; ++t)
        out << enc.encodeFrame(frameOf(patternI420(size, t), size));
    return out;
}

QList<VideoFrameData> theoraFrames(QSize size, int count)
{
    TheoraEnc enc(12000);
    QList<VideoFrameData> out;
    for (int t = 0; t < count; ++t)
        out << enc.encodeFrame(frameOf(patternI420(size, t), size));
    return out;
}

int unknownCodecRecords()
{
    int n = 0;
    for (const auto& r : LogCapture::instance().records(flog::level::error))
        n += r.message == "unknown decoder codec" ? 1 : 0;
    return n;
}

// Sends the frames one by one, each once the surface showed the one before, as
// a paced sender does: a burst may have its older pictures replaced by newer
// ones before the main thread takes them.
void presentEach(MarlixStream& stream, const QList<VideoFrameData>& frames, const RecordingSurface& surface)
{
    for (const auto& f : frames) {
        const int before = surface.presented;
        emit stream.videoDataOut(f);
        QTRY_COMPARE(surface.presented, before + 1);
    }
}

} // namespace

Q_DECLARE_METATYPE(VideoCodec::Type)

// The two QML-facing video objects with real codecs on real codec threads.
class TestVideoSurfaces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        VideoFrameData::registerType();
    }

    void bitrateIsClamped_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("emitted");
        QTest::newRow("below the floor") << 500 << 1000 << 1;
        QTest::newRow("above the ceiling") << 5000000 << 2000000 << 1;
        QTest::newRow("the ceiling itself") << 2000000 << 2000000 << 1;
        QTest::newRow("unchanged") << 90000 << 90000 << 0;
    }

    void bitrateIsClamped()
    {
        QFETCH(int, set);
        QFETCH(int, stored);
        QFETCH(int, emitted);
        VideoEncoder encoder;
        QSignalSpy spy(&encoder, &VideoEncoder::bitrateChanged);
        encoder.setBitrate(set);
        QCOMPARE(encoder.bitrate(), stored);
        QCOMPARE(spy.count(), emitted);
    }

    void encoderRunsOnItsOwnThreadAndFollowsTheCodec()
    {
        VideoThreadManager manager(nullptr, 4);
        VideoEncoder encoder;
        QCOMPARE(encoder.supportedPixelFormats(), QList<QVideoFrame::PixelFormat> { QVideoFrame::Format_YUV420P });
        QVERIFY(!encoder.isFormatSupported(QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_RGB32)));
        QVERIFY(encoder.isFormatSupported(QVideoSurfaceFormat(QSize(320, 240), QVideoFrame::Format_YUV420P)));

        // Idle: presented frames go nowhere.
        QSignalSpy out(&encoder, &VideoEncoder::outVideoFrameData);
        const QSize size(320, 240);
        QVERIFY(encoder.present(frameOf(patternI420(size, 0), size)));
        QVERIFY(!encoder.encoder());

        encoder.setBitrate(12000);
        encoder.startEncoder();
        encoder.startEncoder();
        QVERIFY(encoder.encoder());
        QThread* theoraThread = encoder.encoder()->thread();
        QCOMPARE(theoraThread->objectName(), QStringLiteral("EncodingThread"));
        QCOMPARE(theoraThread->priority(), QThread::HighPriority);
        QCOMPARE(manager.encoderThreadCount(), 1);
        encoder.present(frameOf(patternI420(size, 1), size));
        QVERIFY(out.wait(10000));
        const auto first = out.takeFirst().first().value<VideoFrameData>();
        QCOMPARE(first.codec, VideoCodec::Theora);
        QCOMPARE(first.bitrate, 12000);
        QVERIFY(first.keyframe);

        LogCapture::instance().clear();
        QSignalSpy codecChanged(&encoder, &VideoEncoder::codecChanged);
        encoder.setCodec(VideoCodec::VP8);
        QCOMPARE(codecChanged.count(), 1);
        QVERIFY(LogCapture::instance().find("changing codec"));
        QVERIFY(encoder.encoder()->thread() != theoraThread);
        QCOMPARE(encoder.encoder()->thread()->priority(), QThread::HighPriority);
        QTRY_VERIFY(out.count() == 0);
        encoder.present(frameOf(patternI420(size, 2), size));
        QVERIFY(out.wait(10000));
        QCOMPARE(out.last().first().value<VideoFrameData>().codec, VideoCodec::VP8);

        // Codec 7 is refused; the running encoder stays.
        encoder.setCodec(static_cast<VideoCodec::Type>(7));
        QVERIFY(LogCapture::instance().find("attempted to setCodec to an invalid codec"));
        QCOMPARE(encoder.codec(), VideoCodec::VP8);

        encoder.stopEncoder();
        QVERIFY(!encoder.encoder());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void codecWithoutALibraryLeavesTheSurfaceIdle()
    {
        VideoThreadManager manager(nullptr, 4);
        LogCapture::instance().clear();
        VideoEncoder encoder;
        encoder.setCodec(VideoCodec::VP10);
        encoder.startEncoder();
        QVERIFY(!encoder.encoder());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("unsupported video codec", &rec));
        QCOMPARE(rec.field("codec"), QStringLiteral("VP10"));
        QVERIFY(!manager.hasRunningThreads());
        encoder.setCodec(VideoCodec::VP8); // started: the next codec runs
        QVERIFY(encoder.encoder());
        encoder.stopEncoder();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void destroyingTheSurfaceMidEncodeEndsTheThread()
    {
        VideoThreadManager manager(nullptr, 4);
        QSignalSpy finished(&manager, &VideoThreadManager::threadFinished);
        {
            VideoEncoder encoder;
            encoder.setCodec(VideoCodec::VP8);
            encoder.startEncoder();
            const QSize size(1280, 720);
            for (int t = 0; t < 5; ++t)
                encoder.present(frameOf(patternI420(size, t), size));
        }
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(!manager.hasRunningThreads());
    }

    void decoderPresentsToItsSurfaces()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        VideoDecoder decoder;
        RecordingSurface a;
        auto* b = new RecordingSurface;
        decoder.setVideoSurface(&a);
        decoder.setVideoSurface(b);
        decoder.setVideoSurface(&a);
        decoder.setVideoSurface(nullptr);
        QSignalSpy codecChanged(&decoder, &VideoDecoder::codecChanged);
        decoder.setSource(&stream);

        presentEach(stream, theoraFrames(QSize(320, 240), 3), a);
        QCOMPARE(a.presented, 3);
        QCOMPARE(b->presented, 3);
        QCOMPARE(decoder.codec(), VideoCodec::Theora);
        QCOMPARE(decoder.frameSize(), QSize(320, 240));
        QCOMPARE(decoder.bitrate(), 12000);
        QCOMPARE(a.events.first(), QStringLiteral("start 320x240"));
        delete b; // a VideoOutput going away

        // Theora to VP8: the old decoder goes, the surfaces stop, and pictures
        // return with the new size from the VP8 keyframe on.
        LogCapture::instance().clear();
        codecChanged.clear();
        a.events.clear();
        presentEach(stream, vp8Frames(QSize(448, 336), 3), a);
        QCOMPARE(codecChanged.count(), 2); // to Unknown, then to VP8
        QCOMPARE(decoder.codec(), VideoCodec::VP8);
        QCOMPARE(a.presented, 6);
        QCOMPARE(a.events.mid(0, 3), (QStringList { "stop", "start 448x336", "present 448x336" }));

        // Frames from another sender are not ours.
        FakeStream other;
        for (const auto& f : vp8Frames(QSize(448, 336), 2))
            emit other.videoDataOut(f);
        QTest::qWait(200);
        QCOMPARE(a.presented, 6);

        // Unknown codec: the frames go nowhere, logged once, and the decoder
        // stays for the frames of its own codec.
        DecoderBase* vp8Decoder = decoder.decoder();
        VideoFrameData unknown = vp8Frames(QSize(320, 240), 1).first();
        unknown.codec = VideoCodec::Unknown;
        emit stream.videoDataOut(unknown);
        emit stream.videoDataOut(unknown);
        QCOMPARE(unknownCodecRecords(), 1);
        QCOMPARE(decoder.decoder(), vp8Decoder);
        QCOMPARE(decoder.codec(), VideoCodec::VP8);
        QTest::qWait(200);
        QCOMPARE(a.presented, 6);
    }

    // A peer mixing frames of a codec we cannot name into its stream: each
    // of them is dropped, the stream's decoder stays and goes on with its
    // own frames, and the records pass the stream's throttle.
    void unknownCodecFramesKeepTheDecoder()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        VideoDecoder decoder;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        decoder.setSource(&stream);
        LogCapture::instance().clear();
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 30);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < frames.size(); ++i) {
            VideoFrameData unknown = frames[i];
            unknown.codec = VideoCodec::Unknown;
            emit stream.videoDataOut(unknown);
            emit stream.videoDataOut(frames[i]);
            QTRY_COMPARE(surface.presented, i + 1);
        }
        QCOMPARE(decoder.decodersMade(), 1);
        QCOMPARE(decoder.codec(), VideoCodec::VP8);
        // Ten at once, then one each ten seconds.
        QVERIFY2(unknownCodecRecords() <= 11 + t.elapsed() / 10000, qPrintable(QString::number(unknownCodecRecords())));
    }

    // Each codec change makes a decoder on a decoder thread: a peer flipping
    // codecs with every frame gets its first decoder, one change at once and
    // then one a second; frames of the other codec meanwhile are dropped.
    void codecFlipsReplaceTheDecoderAboutOnceASecond()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        VideoDecoder decoder;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        decoder.setSource(&stream);
        const QList<VideoFrameData> vp8 = vp8Frames(QSize(320, 240), 100);
        const QList<VideoFrameData> theora = theoraFrames(QSize(320, 240), 100);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100; ++i) {
            emit stream.videoDataOut(vp8[i]);
            emit stream.videoDataOut(theora[i]);
        }
        // The first decoder, one change at once and one more as soon as the
        // allowance starts to refill (a millisecond on), then one a second.
        const qint64 ms = t.elapsed();
        QVERIFY2(decoder.decodersMade() >= 2 && decoder.decodersMade() <= 3 + ms / 1000,
            qPrintable(QStringLiteral("%1 decoders in %2 ms").arg(decoder.decodersMade()).arg(ms)));
        QVERIFY(decoder.codec() == VideoCodec::VP8 || decoder.codec() == VideoCodec::Theora);
    }

    // How long a picture stays without a successor follows the stream's own
    // pace: twice its longest recent frame interval, from 1.5 s up to 4 s.
    void pictureHoldTime_data()
    {
        QTest::addColumn<QList<int>>("arrivals"); // ms
        QTest::addColumn<int>("holdMs");
        QTest::newRow("nothing known yet") << QList<int> {} << 1500;
        QTest::newRow("ten a second") << QList<int> { 0, 100, 200, 300, 400, 500 } << 1500;
        QTest::newRow("two a second") << QList<int> { 0, 500, 1000, 1500 } << 1500;
        QTest::newRow("one a second") << QList<int> { 0, 1000, 2000, 3000 } << 2000;
        QTest::newRow("one a second, one of them 600 ms late") << QList<int> { 0, 1000, 2600, 3000, 4000 } << 3200;
        QTest::newRow("a pause the views gave up on is not the pace") << QList<int> { 0, 100, 200, 5200, 5300 } << 1500;
        QTest::newRow("a slower pace is held 4 s at most") << QList<int> { 0, 1400, 2800, 5500, 8200, 10900 } << 4000;
        QTest::newRow("eight faster intervals later the slow ones are forgotten")
            << QList<int> { 0, 1000, 2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800 } << 1500;
    }
    void pictureHoldTime()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(int, holdMs);
        PictureHoldTime hold;
        for (int ms : arrivals)
            hold.frameArrived(ms);
        QCOMPARE(hold.limitMs(), holdMs);
        hold.reset();
        QCOMPARE(hold.limitMs(), PictureHoldTime::floorMs);
    }

    // A camera that starts at one picture a second (each a little late here)
    // keeps its tile live through a gap of 1.7 s, and still lets go of its
    // last picture a few seconds after it stops. The arrivals are timed on
    // the test's clock, so the pace is what the test says however late a
    // loaded machine runs it; the hold runs on the real one, and a timer may
    // fire late there but never much early: it is judged from the last
    // picture shown to the moment the views let go.
    void slowStreamKeepsItsPictureThroughJitter()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        VideoDecoder decoder;
        qint64 arrivalMs = 0;
        decoder.setArrivalClock([&arrivalMs] { return arrivalMs; });
        // When the last picture was shown, taken as the surface is shown it.
        struct TimedSurface : RecordingSurface {
            QElapsedTimer clock;
            qint64 lastShownMs = -1;
            bool present(const QVideoFrame& frame) override
            {
                lastShownMs = clock.elapsed();
                return RecordingSurface::present(frame);
            }
        } surface;
        QElapsedTimer& clock = surface.clock;
        clock.start();
        qint64 letGoMs = -1;
        connect(&decoder, &VideoDecoder::frameSizeChanged, this, [&] {
            if (!decoder.frameSize().isValid())
                letGoMs = clock.elapsed();
        });
        decoder.setVideoSurface(&surface);
        decoder.setSource(&stream);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 6);
        const QList<qint64> arrivals { 0, 1200, 2400, 3600, 3600 + 1700 };
        for (int i = 0; i < arrivals.size(); ++i) {
            arrivalMs = arrivals[i];
            emit stream.videoDataOut(frames[i]);
            QTRY_COMPARE(surface.presented, i + 1);
            // Before the gap: a picture is held twice the longest interval,
            // longer than the gap to come.
            if (i == 3)
                QCOMPARE(decoder.pictureHoldMs(), 2400);
        }
        QVERIFY(surface.isActive());
        // The gap came within the hold of 2.4 s (twice the longest interval
        // before it), so it is the pace now, not a pause: twice it.
        QCOMPARE(decoder.pictureHoldMs(), 3400);

        QTRY_COMPARE_WITH_TIMEOUT(decoder.frameSize(), QSize(-1, -1), 20000);
        QVERIFY(!surface.isActive());
        // A coarse timer fires up to 5 % early: the last picture stayed at
        // least 3.2 s, far past another such gap.
        const qint64 heldMs = letGoMs - surface.lastShownMs;
        QVERIFY2(heldMs >= 3400 * 95 / 100, qPrintable(QString::number(heldMs)));
    }

    // With the application's pacer, two streams' pictures that arrive together
    // reach their surfaces together, and every picture arrives.
    void pacedStreamsShareTheirBatches()
    {
        VideoThreadManager manager(nullptr, 4);
        PicturePacer pacer;
        pacer.setGathering(true);
        QList<int> batches;
        connect(&pacer, &PicturePacer::presented, this, [&](int n) { batches << n; });
        FakeStream streamA, streamB;
        VideoDecoder a, b;
        RecordingSurface surfaceA, surfaceB;
        a.setVideoSurface(&surfaceA);
        b.setVideoSurface(&surfaceB);
        a.setSource(&streamA);
        b.setSource(&streamB);
        const QList<VideoFrameData> framesA = vp8Frames(QSize(320, 240), 8);
        const QList<VideoFrameData> framesB = vp8Frames(QSize(320, 240), 8, 100);
        for (int i = 0; i < framesA.size(); ++i) {
            emit streamA.videoDataOut(framesA[i]);
            emit streamB.videoDataOut(framesB[i]);
            QTRY_COMPARE(surfaceA.presented, i + 1);
            QTRY_COMPARE(surfaceB.presented, i + 1);
            QTest::qWait(40);
        }
        QVERIFY2(batches.contains(2), qPrintable(QString("batches: %1").arg(batches.size())));
        QCOMPARE(PicturePacer::instance(), &pacer);
    }

    // A picture still waiting in the pacer when its decoder goes never shows:
    // its surfaces stopped, or its decoder object is gone.
    void waitingPictureOfAGoneDecoderNeverShows_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("decoder recreated") << false;
        QTest::newRow("decoder object destroyed") << true;
    }
    void waitingPictureOfAGoneDecoderNeverShows()
    {
        QFETCH(bool, destroyed);
        VideoThreadManager manager(nullptr, 4);
        PicturePacer::Timings timings;
        timings.maxHoldMs = 5000;
        PicturePacer pacer(timings);
        pacer.setGathering(true);
        FakeStream stream;
        auto* decoder = new VideoDecoder;
        RecordingSurface surface;
        decoder->setVideoSurface(&surface);
        decoder->setSource(&stream);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 3);
        // Two pictures 200 ms apart give the stream its pace.
        emit stream.videoDataOut(frames[0]);
        QTRY_COMPARE(surface.presented, 1);
        QTest::qWait(200);
        emit stream.videoDataOut(frames[1]);
        QTRY_COMPARE(surface.presented, 2);

        QSemaphore decoded;
        connect(
            decoder->decoder(), &DecoderBase::videoFrameDecoded, this, [&] { decoded.release(); },
            Qt::DirectConnection);
        emit stream.videoDataOut(frames[2]);
        QVERIFY(decoded.tryAcquire(1, 10000));
        QCoreApplication::sendPostedEvents(decoder);
        QCOMPARE(pacer.waiting(), 1);
        if (destroyed)
            delete decoder;
        else
            decoder->recreateCodec();
        QCOMPARE(pacer.waiting(), 0);
        QTest::qWait(300);
        QCOMPARE(surface.presented, 2);
        if (!destroyed)
            delete decoder;
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void destroyedSourceReleasesTheDecoder()
    {
        VideoThreadManager manager(nullptr, 4);
        VideoDecoder decoder;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        auto* stream = new FakeStream;
        decoder.setSource(stream);
        presentEach(*stream, vp8Frames(QSize(320, 240), 2), surface);
        QSignalSpy sourceChanged(&decoder, &VideoDecoder::sourceChanged);
        delete stream;
        QCOMPARE(sourceChanged.count(), 1);
        QCOMPARE(decoder.source(), nullptr);
        QVERIFY(!decoder.decoder());
        QVERIFY(!surface.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    // A stream lets go of every hold when its connection ends: a decoder
    // still behind holds the next connection again with the first frame that
    // finds it so, or the stream reads on while nothing is decoded.
    void decoderBehindHoldsTheStreamsNextConnection()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        // Its relay never answers, so the stream redials after this.
        MarlixStream::Timings timings;
        timings.startLimitMs = 200;
        stream.setTimings(timings);
        VideoDecoder decoder;
        decoder.setSource(&stream);
        // The stream's decode budget spent for an hour: its decoder takes no
        // frame, and asks to wait once a few are queued.
        stream.decodeBudget()->charge(std::chrono::hours(1));
        QTRY_COMPARE_WITH_TIMEOUT(stream.status(), MarlixStream::Starting, 20000);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), DecoderBase::feedAheadFrames + 1);
        for (int i = 0; i < DecoderBase::feedAheadFrames; ++i)
            emit stream.videoDataOut(frames[i]);
        QVERIFY(stream.isReadingHeld());
        // Nothing but the next connection ends that hold.
        QTRY_VERIFY_WITH_TIMEOUT(!stream.isReadingHeld(), 20000);
        emit stream.videoDataOut(frames.last());
        QVERIFY(stream.isReadingHeld());
        decoder.setSource(nullptr);
        QVERIFY(!stream.isReadingHeld());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    // A sender that stops (a camera switched off) leaves no picture behind
    // for long: within two seconds the size is gone and the surfaces stop, so
    // the tile shows the avatar. Its next frame, a delta frame on the same
    // decoder, brings the picture back.
    void stoppedStreamLetsGoOfItsLastPicture()
    {
        VideoThreadManager manager(nullptr, 4);
        // The stream neither ends nor goes away on its own, it just brings no frames.
        FakeStream stream;
        VideoDecoder decoder;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        decoder.setSource(&stream);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 12);
        // Ten a second for a second: the picture stays.
        for (int i = 0; i < 10; ++i) {
            emit stream.videoDataOut(frames[i]);
            QTRY_COMPARE(surface.presented, i + 1);
            QTest::qWait(100);
            QCOMPARE(decoder.frameSize(), QSize(320, 240));
        }
        QVERIFY(surface.isActive());

        QSignalSpy sizeChanged(&decoder, &VideoDecoder::frameSizeChanged);
        QElapsedTimer stopped;
        stopped.start();
        QTRY_COMPARE_WITH_TIMEOUT(decoder.frameSize(), QSize(-1, -1), 2500);
        QVERIFY2(stopped.elapsed() >= 1000, "not before a slow stream's next frame");
        QCOMPARE(sizeChanged.count(), 1);
        QVERIFY(!surface.isActive());
        QVERIFY(decoder.decoder());
        QCOMPARE(decoder.source(), &stream);

        emit stream.videoDataOut(frames[10]);
        QTRY_COMPARE(decoder.frameSize(), QSize(320, 240));
        QTRY_COMPARE(surface.presented, 11);
        QVERIFY(surface.isActive());
    }

    // A picture's notice can still be on its way when the decoder goes (the
    // stream ended): Qt then names no sender, and no decoder is left to ask.
    void pictureArrivingAfterTheSourceWentIsIgnored()
    {
        VideoThreadManager manager(nullptr, 4);
        VideoDecoder decoder;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        auto* stream = new FakeStream;
        decoder.setSource(stream);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 2);
        presentEach(*stream, { frames[0] }, surface);
        QSemaphore decoded;
        connect(
            decoder.decoder(), &DecoderBase::videoFrameDecoded, this, [&] { decoded.release(); }, Qt::DirectConnection);
        emit stream->videoDataOut(frames[1]);
        QVERIFY(decoded.tryAcquire(1, 10000)); // its notice now waits in our event queue
        delete stream;
        QVERIFY(!decoder.decoder());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(surface.presented, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningThreads(), 10000);
    }

    void framesPerSecond_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("fps");
        QTest::newRow("15 in a second") << 15 << 1000 << 15;
        QTest::newRow("15 in a little more") << 15 << 1001 << 14;
        QTest::newRow("none") << 0 << 1000 << 0;
    }

    void framesPerSecond()
    {
        QFETCH(int, pictures);
        QFETCH(int, ms);
        QFETCH(int, fps);
        VideoThreadManager manager(nullptr, 4);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), pictures);
        VideoDecoder decoder;
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC);
        decoder.setClock([&] { return now; });
        FakeStream stream;
        RecordingSurface surface;
        decoder.setVideoSurface(&surface);
        decoder.setSource(&stream);
        presentEach(stream, frames, surface);
        QSignalSpy fpsChanged(&decoder, &VideoDecoder::fpsChanged);
        now = now.addMSecs(ms);
        QVERIFY(QMetaObject::invokeMethod(&decoder, "updateFpsCounter"));
        QCOMPARE(fpsChanged.count(), 1); // emitted even when nothing changed
        QCOMPARE(decoder.fps(), fps);
    }
};

QTEST_MAIN(TestVideoSurfaces)
#include "test_video_surfaces.moc"
