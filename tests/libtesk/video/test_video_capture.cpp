/*
 * Drives a VideoCapture from both ends: devices push frames in, and recording surfaces, a VP8
 * encoder or a relay stream receive what comes out. Tests of the surface bookkeeping inject frames
 * by hand through fanOut and read the result at once. Tests with a running pattern camera wait on
 * conditions, because frames and settings travel through the event loop. Log records serve as
 * evidence beside signals and frame counts, so the capture log is emptied before each test.
 */
#include "capture/capture_device_base.h"
#include "capture/pattern_camera.h"
#include "capture/video_capture.h"
#include "capture/video_device_info.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_decoder.h"
#include "stream/marlix_stream.h"
#include "types/video_frame_data.h"
#include "video/frame_barcode.h"
#include "video/video_encoder.h"

#include "../support/relay_streams.h"
#include "capture_test_support.h"
#include "codec_test_support.h"
#include "marlix/marlixMain.pb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One I420 picture with the same byte in all three planes, so chroma follows luma too. The size
// needs even sides: 64x48 gives 64 * 48 * 3 / 2 = 4608 bytes.
QVideoFrame plainFrame(QSize size, uchar luma)
{
    return frameOf(QByteArray(size.width() * size.height() * 3 / 2, char(luma)), size);
}

// Calls capturedFrame by name, as a device's frame would arrive. The tests read the surfaces
// straight afterwards, which relies on the default connection type running the call directly when
// the capture lives in the calling thread. A failed QVERIFY here leaves only this helper, not the
// test that called it.
void fanOut(VideoCapture& capture, const QVideoFrame& frame)
{
    QVERIFY(QMetaObject::invokeMethod(&capture, "capturedFrame", Q_ARG(QVideoFrame, frame)));
}

} // namespace

// The capture object on its capture thread, with real devices: the pattern
// camera and the (offscreen) screen.
class TestVideoCapture : public QObject {
    Q_OBJECT

private slots:
    // Queued connections and signal spies can only carry argument types the meta-object system
    // knows, so the types are registered before any test connects to them.
    void initTestCase()
    {
        LogCapture::instance();
        VideoCapture::registerType();
        VideoFrameData::registerType();
        UserInputMouseState::registerType();
        qRegisterMetaType<QVideoFrame>();
    }

    // Qt Test runs this before each test function; exact counts such as one "setDevice" record
    // would otherwise include earlier tests.
    void init() { LogCapture::instance().clear(); }

    // Own video from the device to the relay: the pattern camera's frame
    // numbers come out of the VP8 decoder in order, none twice, at about
    // the capture rate.
    void cameraThroughEncoderAndDecoder()
    {
        // Declared first so that it is destroyed last, after the capture and the encoder.
        VideoThreadManager threads(nullptr, 4);
        VideoDeviceInfo camera(0, VideoDeviceInfo::Camera, "Pattern", "pattern:320x240");
        VideoCapture capture;
        capture.setFps(20);
        VideoEncoder encoder;
        encoder.setCodec(VideoCodec::VP8);
        encoder.setBitrate(15000);
        capture.setVideoSurface(&encoder);
        encoder.startEncoder();
        // The relay hop is direct here; the picture goes through VP8 both ways.
        VpxDec decoder;
        QList<QVideoFrame> decoded;
        // With the test object as context, the lambda runs in the test's thread even if the
        // encoder emits from another one, so the list needs no lock.
        connect(&encoder, &VideoEncoder::outVideoFrameData, this, [&](const VideoFrameData& data) {
            const QVideoFrame picture = decoder.decodeFrame(data);
            if (picture.isValid())
                decoded << picture;
        });

        // Started before the device, so the measured rate includes camera start-up. At 20 fps, 40
        // pictures take 2 s; one more second of start-up would give about 13 fps, still above the
        // lower bound of 10.
        QElapsedTimer clock;
        clock.start();
        capture.setDevice(&camera);
        QTRY_VERIFY_WITH_TIMEOUT(decoded.size() >= 40, 30000);
        const double seconds = clock.elapsed() / 1000.0;
        capture.setDevice(nullptr);
        encoder.stopEncoder();

        // Read after the device was taken away: the status is expected to stay Capturing rather
        // than be reset by setDevice(nullptr).
        QCOMPARE(capture.status(), CaptureDeviceBase::Capturing);
        QList<int> numbers;
        for (const auto& f : qAsConst(decoded))
            numbers << FrameBarcode::read(f);
        // A repeated or falling number fails here, while a gap passes. The next check bounds the
        // gaps: 40 decoded pictures may span at most 50 numbers.
        for (int i = 1; i < numbers.size(); ++i)
            QVERIFY2(numbers.at(i) > numbers.at(i - 1),
                qPrintable(QString("frames %1 then %2").arg(numbers.at(i - 1)).arg(numbers.at(i))));
        // The encoder sheds frames only under load, and then only a few.
        QVERIFY2(numbers.last() - numbers.first() + 1 <= numbers.size() * 5 / 4,
            qPrintable(QString::number(numbers.last())));
        const double fps = decoded.size() / seconds;
        QVERIFY2(fps > 10 && fps < 22, qPrintable(QString::number(fps)));
        QTRY_VERIFY_WITH_TIMEOUT(!threads.hasRunningThreads(), 10000);
    }

    // A format change restarts every active surface before its first frame;
    // an unchanged format restarts nothing.
    void surfacesRestartOnAFormatChange()
    {
        VideoCapture capture;
        RecordingSurface a;
        RecordingSurface b;
        capture.setVideoSurface(&a);
        capture.setVideoSurface(&b);
        fanOut(capture, plainFrame(QSize(1280, 720), 16));
        fanOut(capture, plainFrame(QSize(1280, 720), 17));
        fanOut(capture, plainFrame(QSize(640, 360), 18));
        // The first frame has no stop before its start, since nothing was running; the second, of
        // equal size, is only presented.
        const QStringList expected { "start 1280x720", "present 1280x720", "present 1280x720", "stop", "start 640x360",
            "present 640x360" };
        QCOMPARE(a.events, expected);
        QCOMPARE(b.events, expected);
    }

    void surfaceThatCannotStartIsRetried()
    {
        VideoCapture capture;
        RecordingSurface failing;
        // Only the first start is refused, so the next frame can show the retry.
        failing.failStarts = 1;
        RecordingSurface twice;
        capture.setVideoSurface(&failing);
        capture.setVideoSurface(&twice);
        // Registering a surface again is not merged: it gets each frame twice, hence the counts 2,
        // 4 and 6 below. The null surface must be ignored.
        capture.setVideoSurface(&twice);
        capture.setVideoSurface(nullptr);
        fanOut(capture, plainFrame(QSize(64, 48), 16));
        QCOMPARE(LogCapture::instance().count("surface start failed"), 1);
        QCOMPARE(failing.frames.size(), 0);
        QCOMPARE(twice.frames.size(), 2);
        fanOut(capture, plainFrame(QSize(64, 48), 17));
        // Two starts and one present: the frame that met the refused start is lost to this
        // surface, and no stop follows a start that failed.
        QCOMPARE(failing.events, (QStringList { "start 64x48", "start 64x48", "present 64x48" }));
        QCOMPARE(twice.frames.size(), 4);

        // On the heap so that it can die while still registered. The capture has to drop its entry
        // by itself, or the next fanOut would call into freed memory.
        auto* gone = new RecordingSurface;
        capture.setVideoSurface(gone);
        delete gone;
        CapturedRecord record;
        QVERIFY(LogCapture::instance().find("surface destroyed", &record));
        QCOMPARE(record.field("found"), QStringLiteral("1"));
        fanOut(capture, plainFrame(QSize(64, 48), 18));
        QCOMPARE(twice.frames.size(), 6);
    }

    void windowsCannotBeCaptured()
    {
        VideoDeviceInfo window(0, VideoDeviceInfo::Window, "a window", "window-1");
        VideoCapture capture;
        RecordingSurface surface;
        capture.setVideoSurface(&surface);
        QSignalSpy deviceChanged(&capture, &VideoCapture::deviceChanged);
        capture.setDevice(&window);
        // Setting the same device again is no change: one signal and one record for both calls.
        capture.setDevice(&window);
        QCOMPARE(deviceChanged.count(), 1);
        QCOMPARE(LogCapture::instance().count("setDevice"), 1);
        CapturedRecord record;
        QVERIFY(LogCapture::instance().find("could not create CaptureDevice", &record));
        QCOMPARE(record.field("type"), QStringLiteral("Window"));
        QCOMPARE(record.fieldNames().first(), QStringLiteral("obj"));
        // The chosen device stays selected although no capture device could be made for it.
        QCOMPARE(capture.device(), &window);
        QVERIFY(!capture.captureDevice());
        // About three frame intervals at the default 30 fps, time enough for a stray frame to
        // show.
        QTest::qWait(100);
        QCOMPARE(surface.frames.size(), 0);
    }

    void settingsReachTheRunningDevice()
    {
        VideoDeviceInfo camera(0, VideoDeviceInfo::Camera, "Pattern", "pattern:64x48");
        VideoCapture capture;
        RecordingSurface surface;
        capture.setVideoSurface(&surface);
        capture.setDevice(&camera);
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= 1, 10000);
        QList<int> deviceFps;
        connect(capture.captureDevice(), &CaptureDeviceBase::fpsChanged, this, [&](int fps) { deviceFps << fps; });
        capture.setFps(10);
        QTRY_COMPARE(deviceFps, QList<int> { 10 });
        // The capture keeps the 0 as its own setting; the refusal appears only as a log record.
        capture.setFps(0);
        QCOMPARE(capture.fps(), 0);
        QTRY_VERIFY(LogCapture::instance().count("invalid fps setting") == 1);
        // A high rate keeps the waits below short: ten frames take about 200 ms.
        capture.setFps(50);

        capture.setFrameSize(QSize(32, 24));
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.last().size() == QSize(32, 24), 10000);
        auto isDebug = [](const QVideoFrame& f) { return f.metaData("debug").toBool(); };
        capture.markNextFrameAsDebug();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(surface.frames.begin(), surface.frames.end(), isDebug), 10000);
        const int marked = surface.frames.size();
        // Three further frames give a mark that wrongly stuck the chance to appear; the count at
        // the end must still be 1.
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= marked + 3, 10000);
        capture.setPause(true);
        const int paused = surface.frames.size();
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= paused + 10, 10000);
        // Once the pause reached the device, the same picture comes again.
        const int last = FrameBarcode::read(surface.frames.last());
        QCOMPARE(FrameBarcode::read(surface.frames.at(surface.frames.size() - 2)), last);
        QCOMPARE(std::count_if(surface.frames.begin(), surface.frames.end(), isDebug), 1);
    }

    void deviceRemovedFromTheList()
    {
        auto* camera = new VideoDeviceInfo(0, VideoDeviceInfo::Camera, "Pattern", "pattern:64x48");
        VideoCapture capture;
        RecordingSurface surface;
        capture.setVideoSurface(&surface);
        capture.setDevice(camera);
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= 1, 10000);
        QPointer<CaptureDeviceBase> device = capture.captureDevice();
        QSignalSpy deviceChanged(&capture, &VideoCapture::deviceChanged);
        delete camera;
        QCOMPARE(deviceChanged.count(), 1);
        QCOMPARE(deviceChanged.first().first().value<VideoDeviceInfo*>(), nullptr);
        QVERIFY(!capture.device());
        QVERIFY(LogCapture::instance().find("current device destroyed"));
        // The capture device goes away some time after the signal, so its guarded pointer is
        // polled.
        QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), 10000);
        const int frames = surface.frames.size();
        // At 30 fps a device still running would deliver four or more frames in this time.
        QTest::qWait(150);
        QVERIFY(surface.frames.size() <= frames + 1); // one may have been on its way
    }

    void destroyedWhileCapturing()
    {
        VideoDeviceInfo camera(0, VideoDeviceInfo::Camera, "Pattern", "pattern:64x48");
        auto* capture = new VideoCapture;
        RecordingSurface surface;
        capture->setVideoSurface(&surface);
        capture->setDevice(&camera);
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= 1, 10000);
        QPointer<CaptureDeviceBase> device = capture->captureDevice();
        delete capture;
        // Checked without returning to the event loop: the destructor itself must have the device
        // destroyed, not leave it to a deferred delete.
        QVERIFY(device.isNull());
    }

    // A pointer state of the capture reaches the relay through its live
    // stream; the receiver is forgotten when the stream ends.
    void pointerStatesReachTheReceiver()
    {
        testrelay::TestRelay relay;
        QVERIFY(relay.listen());
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
        QPointer<MarlixStream> stream = relay_streams::open(relay.url(QStringLiteral("share")), false);
        QTRY_VERIFY_WITH_TIMEOUT(stream && stream->status() == MarlixStream::Live, 10000);
        VideoCapture capture;
        QSignalSpy receiverChanged(&capture, &VideoCapture::mouseStateReceiverChanged);
        capture.setMouseStateReceiver(stream);
        capture.setMouseStateReceiver(stream);
        QCOMPARE(receiverChanged.count(), 1);

        UserInputMouseState state;
        state.right = true;
        state.x = 0.25;
        state.y = 0.5;
        // Emitting the capture's signal is enough; setting the receiver has to have connected it
        // to the stream.
        emit capture.mouseStateOut(state);
        QTRY_COMPARE_WITH_TIMEOUT(relay.record(0).mice.size(), std::size_t(1), 10000);
        const marlix::MouseState& sent = relay.record(0).mice.front();
        // Positions go out in thousandths of the picture: 0.25 becomes 250 and 0.5 becomes 500.
        // The right button alone is sent as 2.
        QCOMPARE(sent.relativex(), 250);
        QCOMPARE(sent.relativey(), 500);
        QCOMPARE(sent.buttons(), 2u);

        relay_streams::finish(stream);
        // The second change is the reset to null when the stream ended; setting the same stream
        // twice counted once.
        QCOMPARE(receiverChanged.count(), 2);
        QVERIFY(!capture.mouseStateReceiver());
    }

    void printedForm()
    {
        VideoCapture capture;
        capture.setFrameSize(QSize(1280, 720));
        std::ostringstream os;
        // The cast selects the pointer overload, which must print a null pointer instead of
        // following it. The 30 is the default rate, as none was set.
        os << capture << " " << static_cast<const VideoCapture*>(nullptr);
        QCOMPARE(QString::fromStdString(os.str()),
            QStringLiteral("VideoCapture[size=QSize[1280x720],fps=30] VideoCapture[nullptr]"));
    }
};

QTEST_MAIN(TestVideoCapture)
#include "test_video_capture.moc"
