/*
 * Drives camera capture from opening to delivered frames, mostly with a scripted camera whose
 * frames carry their number as a barcode. The pure functions for tick interval and frame size are
 * checked from tables; the other tests build a device, spy on its signals and wait in the event
 * loop. They check frame sizes, colours, numbers and records in the log. A script shared by test
 * and camera injects failures and counts opens and reads, also across reopenings. Real inputs, a
 * clip made by ffmpeg and a GStreamer pipeline, go through the same device by way of its camera
 * factory.
 */
#include "capture/camera_source.h"
#include "capture/capture_device_base.h"
#include "capture/opencv_capture.h"
#include "capture/pattern_camera.h"
#include "video/frame_barcode.h"

#include "capture_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A device whose camera comes from a factory, not from index 0. The size (-1, -1) stands for "not
// given", both for the wanted size and for the largest one. Pass a script to inject failures or to
// read the counters afterwards.
std::unique_ptr<OpenCVCapture> patternDevice(QSize cameraSize, QSize frameSize = { -1, -1 }, double scale = 1.0,
    QSize maxFrameSize = { -1, -1 }, std::shared_ptr<ScriptedCamera::Script> script = {})
{
    if (!script)
        script = std::make_shared<ScriptedCamera::Script>();
    // The lambda holds copies of the size and of the shared pointer, so it can be called again
    // long after this function has returned. Every call makes a new camera on the same script:
    // frame numbers start again, while the script's counters go on.
    return std::make_unique<OpenCVCapture>(0, frameSize, scale, maxFrameSize, nullptr,
        [cameraSize, script] { return std::make_unique<ScriptedCamera>(cameraSize, script); });
}

// The barcode numbers of all recorded frames in order of arrival, so that a lost, repeated or
// swapped frame shows up as a gap, a duplicate or a wrong order.
QList<int> numbersOf(const QSignalSpy& spy)
{
    QList<int> numbers;
    for (const auto& args : spy)
        numbers << FrameBarcode::read(args.at(0).value<QVideoFrame>());
    return numbers;
}

} // namespace

// The paced capture engine and the camera device, on the pattern camera, a
// real video file and a GStreamer pipeline.
class TestCaptureDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        CaptureDeviceBase::registerType();
        // QSignalSpy can record an argument only if its type is known to the meta-type system, so
        // this has to come before the first spy on frames.
        qRegisterMetaType<QVideoFrame>();
    }

    // QtTest calls this before each test function and each data row. The exact log counts below
    // rely on it: records left from an earlier row would be added to them.
    void init() { LogCapture::instance().clear(); }

    // The wait is 1000 / fps in whole milliseconds less the time already spent, and at least 1. So
    // 30 fps gives 33, after 10 ms of work 23, and after 40 ms not -7 but 1. At 2000 fps the
    // division itself gives 0, which also becomes 1.
    void nextInterval_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("interval");
        QTest::newRow("on time") << 30 << qint64(0) << 33;
        QTest::newRow("10 ms of work") << 30 << qint64(10) << 23;
        QTest::newRow("overrun") << 30 << qint64(40) << 1;
        QTest::newRow("one per second") << 1 << qint64(0) << 1000;
        QTest::newRow("above 1000 fps") << 2000 << qint64(0) << 1;
    }
    void nextInterval()
    {
        QFETCH(int, fps);
        QFETCH(qint64, elapsed);
        QFETCH(int, interval);
        QCOMPARE(CaptureDeviceBase::nextInterval(fps, elapsed), interval);
    }

    // The rows pin the order of the steps: a wanted size is limited to what was captured, a scaled
    // size is rounded to whole pixels, and odd results are made even, as 4:2:0 chroma has half the
    // width and height.
    void shapedSize_data()
    {
        QTest::addColumn<QSize>("captured");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QSize>("shaped");
        const QSize none(-1, -1);
        QTest::newRow("half") << QSize(1280, 720) << none << 0.5 << none << QSize(640, 360);
        QTest::newRow("limited to the capture")
            << QSize(1280, 720) << QSize(1920, 1080) << 1.0 << QSize(1280, 1280) << QSize(1280, 720);
        // 1366 * 0.5 = 683 is odd and goes up to 684; 768 * 0.5 = 384 stays.
        QTest::newRow("683 made even") << QSize(1366, 768) << none << 0.5 << none << QSize(684, 384);
        // 1280 * 0.33 = 422.4 goes down to 422 and 720 * 0.33 = 237.6 goes up to 238. Cutting off
        // the fraction would give 237 for the height.
        QTest::newRow("rounded") << QSize(1280, 720) << none << 0.33 << none << QSize(422, 238);
        QTest::newRow("odd wanted size") << QSize(1280, 720) << QSize(641, 361) << 1.0 << none << QSize(642, 362);
        // The proportions are not kept: a 16:9 capture fills the 4:3 size that was asked for.
        QTest::newRow("stretched to the wanted size")
            << QSize(1280, 720) << QSize(448, 336) << 1.0 << none << QSize(448, 336);
        // A wanted size with one side zero counts as none at all; the 480 is not used alone.
        QTest::newRow("half a frame size") << QSize(1280, 720) << QSize(0, 480) << 1.0 << none << QSize(1280, 720);
        // Zero is passed on and not raised to a smallest size; conversionFailureKeepsTicking needs
        // this to make the conversion fail.
        QTest::newRow("zero scale") << QSize(1280, 720) << none << 0.0 << none << QSize(0, 0);
    }
    void shapedSize()
    {
        QFETCH(QSize, captured);
        QFETCH(QSize, frameSize);
        QFETCH(double, scale);
        QFETCH(QSize, maxSize);
        QFETCH(QSize, shaped);
        QCOMPARE(CaptureDeviceBase::shapedSize(captured, frameSize, scale, maxSize), shaped);
    }

    // Shaped frames keep the picture: the frame numbers and the colours of
    // the bars survive the scaling, and the camera's own size is kept when
    // it refuses 640x480 (logged once per opening).
    void framesAreShapedFromTheCamera_data()
    {
        QTest::addColumn<QSize>("camera");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("as captured") << QSize(1280, 720) << 1.0 << QSize(1280, 1280) << QSize(1280, 720);
        QTest::newRow("half") << QSize(1280, 720) << 0.5 << QSize(-1, -1) << QSize(640, 360);
        // At full scale an odd size goes down, not up as 683 does above: 322x242 would be larger
        // than the capture.
        QTest::newRow("odd camera") << QSize(321, 241) << 1.0 << QSize(-1, -1) << QSize(320, 240);
    }
    void framesAreShapedFromTheCamera()
    {
        QFETCH(QSize, camera);
        QFETCH(double, scale);
        QFETCH(QSize, maxSize);
        QFETCH(QSize, expected);
        auto device = patternDevice(camera, { -1, -1 }, scale, maxSize);
        QSignalSpy frames(device.get(), &CaptureDeviceBase::capturedFrame);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 10000);
        device->stopCapture();
        const auto frame = frames.first().at(0).value<QVideoFrame>();
        QCOMPARE(frame.size(), expected);
        QCOMPARE(frame.pixelFormat(), QVideoFrame::Format_YUV420P);
        QCOMPARE(numbersOf(frames).mid(0, 3), (QList<int> { 0, 1, 2 }));
        // Below the barcode band and the moving box: the first bar is white, the sixth red.
        const int w = expected.width();
        // Each of the eight bars is w / 8 wide, and a patch covers its second quarter, away from
        // edges that scaling may blur. For w = 1280 the first patch is x 40 to 79, the sixth bar
        // starts at 800 and its patch is 840 to 879, all in rows 712 to 715.
        const int y = expected.height() - 8;
        QVERIFY(planeMean(frame, 0, QRect(w / 32, y, w / 32, 4)) > 230);
        QVERIFY(std::abs(planeMean(frame, 0, QRect(5 * w / 8 + w / 32, y, w / 32, 4)) - 82) < 4);
        // The chroma planes have half the size, so the luma position is halved: 840 becomes 420
        // and row 712 becomes 356. V is 240 for pure red.
        QVERIFY(planeMean(frame, 2, QRect((5 * w / 8 + w / 32) / 2, y / 2, w / 64, 2)) > 235);
        // Three refused properties from a single opening; a second opening would make it six, as
        // in cameraComesBackAfterFailures.
        QCOMPARE(LogCapture::instance().count("failed to set property on opencv"), 3);
        CapturedRecord refusal;
        QVERIFY(LogCapture::instance().find("failed to set property on opencv", &refusal));
        QCOMPARE(refusal.field("prop"), QStringLiteral("CV_CAP_PROP_FPS"));
        QCOMPARE(refusal.field("fps"), QStringLiteral("30"));
    }

    // A scale of zero fails every tick in the conversion, and the capture goes on.
    void conversionFailureKeepsTicking()
    {
        auto device = patternDevice(QSize(320, 240), { -1, -1 }, 0.0);
        QSignalSpy frames(device.get(), &CaptureDeviceBase::capturedFrame);
        // Three records and not one: the first failure must not end the ticking.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::instance().count("frame size component is zero") >= 3, 10000);
        QCOMPARE(frames.count(), 0);
        CapturedRecord record;
        QVERIFY(LogCapture::instance().find("frame size component is zero", &record));
        QCOMPARE(record.level, int(flog::level::error));
        QCOMPARE(record.fieldNames().first(), QStringLiteral("obj"));
        // The same device recovers without a restart, so the scale must be taken up by later
        // ticks.
        device->setScaleFactor(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
    }

    void statusFollowsTheCapture()
    {
        auto device = patternDevice(QSize(64, 48));
        QCOMPARE(device->status(), CaptureDeviceBase::Starting);
        QSignalSpy status(device.get(), &CaptureDeviceBase::statusChanged);
        QTRY_COMPARE_WITH_TIMEOUT(device->status(), CaptureDeviceBase::Capturing, 10000);
        device->stopCapture();
        device->stopCapture();
        device->startCapture();
        device->startCapture();
        // The second stop and the second start change nothing and must not signal. The count is
        // taken at once, as a later Capturing would be a fourth change.
        QCOMPARE(status.count(), 3);
        QCOMPARE(status.at(0).at(0).value<CaptureDeviceBase::Status>(), CaptureDeviceBase::Capturing);
        QCOMPARE(status.at(1).at(0).value<CaptureDeviceBase::Status>(), CaptureDeviceBase::Stopped);
        QCOMPARE(status.at(2).at(0).value<CaptureDeviceBase::Status>(), CaptureDeviceBase::Starting);
    }

    // A paused device repeats its last frame byte for byte without reading
    // the camera; the debug mark lands on exactly one new frame.
    void pauseRepeatsTheLastFrame()
    {
        auto script = std::make_shared<ScriptedCamera::Script>();
        auto device = patternDevice(QSize(64, 48), { -1, -1 }, 1.0, { -1, -1 }, script);
        device->setFps(50);
        // Paused before the first frame: one frame is still captured.
        device->setCapturePause(true);
        QSignalSpy frames(device.get(), &CaptureDeviceBase::capturedFrame);
        // Set before the first frame, so the only captured frame carries the mark and so does each
        // repeat of it.
        device->markNextFrameAsDebug();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 10000);
        QCOMPARE(script->reads.load(), 1);
        const QByteArray first = frameBytesOf(frames.first().at(0).value<QVideoFrame>());
        for (const auto& args : frames) {
            QCOMPARE(frameBytesOf(args.at(0).value<QVideoFrame>()), first);
            QVERIFY(args.at(0).value<QVideoFrame>().metaData("debug").toBool());
        }

        device->setCapturePause(false);
        frames.clear();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 10000);
        device->markNextFrameAsDebug();
        const int marked = frames.count();
        // Three more frames, so that the marked one is not the last before the pause. If it were,
        // the repeats would carry its mark, as they did above, and the last loop would fail.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= marked + 3, 10000);
        device->setCapturePause(true);
        const int paused = frames.count();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= paused + 3, 10000);
        device->stopCapture();
        int debugFrames = 0;
        QSet<int> numbers;
        // Frames from `marked` up to `paused` are new captures, the later ones repeats. With
        // marked = 3 and paused = 6, frames 3, 4 and 5 must have three different numbers and one
        // mark between them.
        for (int i = marked; i < paused; ++i) {
            const auto frame = frames.at(i).at(0).value<QVideoFrame>();
            debugFrames += frame.metaData("debug").toBool();
            numbers << FrameBarcode::read(frame);
        }
        QCOMPARE(debugFrames, 1);
        QCOMPARE(numbers.size(), paused - marked);
        for (int i = paused; i < frames.count(); ++i)
            QVERIFY(!frames.at(i).at(0).value<QVideoFrame>().metaData("debug").toBool());
    }

    void fpsSetting()
    {
        auto device = patternDevice(QSize(64, 48));
        QSignalSpy fps(device.get(), &CaptureDeviceBase::fpsChanged);
        // An invalid rate is logged and the 30 stays in force; setting the value already in force
        // signals nothing.
        device->setFps(0);
        QCOMPARE(device->fps(), 30);
        QCOMPARE(LogCapture::instance().count("invalid fps setting"), 1);
        device->setFps(30);
        QCOMPARE(fps.count(), 0);
        device->setFps(20);
        QCOMPARE(fps.count(), 1);
        // The measured rate follows: two measurement periods of 1 s.
        QSignalSpy actual(device.get(), &CaptureDeviceBase::actualFpsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(actual.count() >= 2, 10000);
        // The range is wider below 20 than above it: a loaded machine delays ticks and lowers the
        // rate, but pacing must not run ahead.
        QVERIFY2(
            device->actualFps() >= 15 && device->actualFps() <= 21, qPrintable(QString::number(device->actualFps())));
    }

    void negativeIndexIsRefused()
    {
        try {
            OpenCVCapture device(-1, { -1, -1 }, 1.0, { -1, -1 });
            // QFAIL records the failure and returns; reaching it means that the constructor did
            // not throw.
            QFAIL("a device with index -1 was made");
        } catch (const flog::exception& e) {
            QCOMPARE(std::string(e.what()), std::string("deviceIndex is invalid"));
        }
    }

    // A camera that cannot be opened: every attempt is logged and signalled
    // with its number, the first few on consecutive ticks, then one a second.
    void missingCameraIsRetriedWithBackoff()
    {
        OpenCVCapture device(99, { -1, -1 }, 1.0, { -1, -1 });
        QSignalSpy errors(&device, &CaptureDeviceBase::error);
        QSignalSpy frames(&device, &CaptureDeviceBase::capturedFrame);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= OpenCVCapture::quickReopens + 1, 10000);
        // The quick attempts take only a few ticks, so the one after them has to wait out the
        // backoff. The 100 ms of slack are there because the clock starts after the device was
        // made.
        QVERIFY(clock.elapsed() >= OpenCVCapture::reopenBackoffMs - 100);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("FAILED TO GET FRAME FROM CAPTURE DEVICE '99'"));
        QCOMPARE(frames.count(), 0);
        QCOMPARE(LogCapture::instance().count("opencv capture device not open"), errors.count());
        QCOMPARE(LogCapture::instance().count("cleaning up videoCapture obj due to exception"), errors.count());
    }

    void cameraComesBackAfterFailures()
    {
        auto script = std::make_shared<ScriptedCamera::Script>();
        script->failOpens = 2;
        script->failReadAt = 4;
        auto device = patternDevice(QSize(64, 48), { -1, -1 }, 1.0, { -1, -1 }, script);
        QSignalSpy errors(device.get(), &CaptureDeviceBase::error);
        QSignalSpy frames(device.get(), &CaptureDeviceBase::capturedFrame);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 8, 10000);
        // Opens 1 and 2 fail, open 3 delivers frames 0 to 3, the next read fails, and open 4
        // starts over: 2 + 1 errors and 4 opens. The failed opens ask for no properties, hence 2 *
        // 3 refusals below.
        QCOMPARE(errors.count(), 3);
        QCOMPARE(script->opens.load(), 4);
        QCOMPARE(LogCapture::instance().count("opencv failed to read from device"), 1);
        // Each opening asks for the three properties again.
        QCOMPARE(LogCapture::instance().count("failed to set property on opencv"), 6);
        // The reopened camera starts its numbers again.
        QCOMPARE(numbersOf(frames).mid(0, 6), (QList<int> { 0, 1, 2, 3, 0, 1 }));
    }

    // A lossless clip through OpenCV's file input: exact colours, and the end
    // of the file is a failed read that reopens the clip, so it loops.
    void videoFileCamera()
    {
        // Declared before the device, so it is destroyed after it and the clip exists for as long
        // as the camera may reopen it.
        QTemporaryDir dir;
        const QString clip = dir.filePath("red-box.mkv");
        QProcess ffmpeg;
        // Half a second at 10 fps is five frames. FFV1 is lossless and bgr0 keeps full RGB, so the
        // red reaches the device without chroma subsampling or coding errors.
        ffmpeg.start("ffmpeg",
            { "-v", "error", "-f", "lavfi", "-i",
                "color=c=blue:s=320x240:r=10:d=0.5,drawbox=x=80:y=60:w=160:h=120:color=red:t=fill", "-c:v", "ffv1",
                "-pix_fmt", "bgr0", clip });
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        const auto sources = virtualCameraSources(clip);
        QCOMPARE(sources.size(), 1);
        const QString name = sources.first().uniqueName;
        OpenCVCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, [name] { return makeCameraSource(name); });
        device.setFps(100);
        QSignalSpy frames(&device, &CaptureDeviceBase::capturedFrame);
        // More than the five frames of the clip, so the eighth can only come after a reopening.
        // Twelve, further down, need a second one.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 8, 20000);
        const auto frame = frames.first().at(0).value<QVideoFrame>();
        QCOMPARE(frame.size(), QSize(320, 240));
        // The box covers x 80 to 239 and y 60 to 179; this area stays 20 pixels inside each edge,
        // so no blue is mixed into the means.
        const QRect inBox(100, 80, 120, 80);
        QVERIFY(std::abs(planeMean(frame, 0, inBox) - 82) <= 2);
        QVERIFY(std::abs(planeMean(frame, 1, QRect(inBox.topLeft() / 2, inBox.size() / 2)) - 90) <= 2);
        QVERIFY(std::abs(planeMean(frame, 2, QRect(inBox.topLeft() / 2, inBox.size() / 2)) - 240) <= 2);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 12, 20000);
        QVERIFY(LogCapture::instance().count("opencv failed to read from device") >= 1);
    }

    void pipelineCamera()
    {
        const auto sources = virtualCameraSources(
            "videotestsrc pattern=red ! video/x-raw,width=160,height=120,framerate=30/1 ! videoconvert ! "
            "video/x-raw,format=BGR ! appsink");
        QCOMPARE(sources.size(), 1);
        QVERIFY(sources.first().uniqueName.startsWith("gst:"));
        const QString name = sources.first().uniqueName;
        OpenCVCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, [name] { return makeCameraSource(name); });
        QSignalSpy frames(&device, &CaptureDeviceBase::capturedFrame);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 20000);
        const auto frame = frames.first().at(0).value<QVideoFrame>();
        QCOMPARE(frame.size(), QSize(160, 120));
        // The rectangle is in chroma samples, and the V plane of a 160x120 frame is 80x60. The
        // limit is looser than for the lossless clip, as the pipeline converts the colours itself.
        QVERIFY(planeMean(frame, 2, QRect(10, 10, 20, 20)) > 225);
    }

    // Entries are separated by semicolons. Spaces around an entry are dropped but those within a
    // path stay, and empty entries give no camera. A pattern with no size or with 0x0 becomes
    // 640x480, and equal entries are both kept. A pipeline is described by its first element.
    void virtualCameraList_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("uniqueNames");
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("empty") << QString() << QStringList() << QStringList();
        QTest::newRow("file and pattern")
            << "/tmp/a b.mkv; pattern:320x240" << QStringList { "file:/tmp/a b.mkv", "pattern:320x240" }
            << QStringList { "a b.mkv", "Pattern 320x240" };
        QTest::newRow("pattern default size")
            << "pattern;pattern:0x0" << QStringList { "pattern:640x480", "pattern:640x480" }
            << QStringList { "Pattern 640x480", "Pattern 640x480" };
        QTest::newRow("pipeline") << "videotestsrc ! appsink;;" << QStringList { "gst:videotestsrc ! appsink" }
                                  << QStringList { "videotestsrc" };
    }
    void virtualCameraList()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, uniqueNames);
        QFETCH(QStringList, descriptions);
        QStringList names;
        QStringList texts;
        for (const auto& s : virtualCameraSources(value)) {
            names << s.uniqueName;
            texts << s.description;
        }
        QCOMPARE(names, uniqueNames);
        QCOMPARE(texts, descriptions);
    }

private:
    // Mapping is not const, so it is done on a second handle to the same frame. The bytes are
    // copied out before unmap(), since bits() is valid only while the frame is mapped.
    static QByteArray frameBytesOf(const QVideoFrame& frame)
    {
        QVideoFrame copy(frame);
        if (!copy.map(QAbstractVideoBuffer::ReadOnly))
            return {};
        QByteArray bytes(reinterpret_cast<const char*>(copy.bits()), copy.mappedBytes());
        copy.unmap();
        return bytes;
    }
};

// Supplies main() with an application object, which the event loop in the waits needs. The moc
// output is included after it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(TestCaptureDevice)
#include "test_capture_device.moc"
