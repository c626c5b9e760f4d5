#include "capture/mouse_cursor_manager.h"
#include "capture/qt_screen_capture.h"
#include "capture/video_capture.h"
#include "capture/video_device_info.h"
#include "input/user_input_capture.h"
#include "platform/pointer_source.h"

#include "../support/xvfb_test_main.h"
#include "screen_test_support.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// The screen of the test's own X server: odd on purpose, so a whole-screen
// grab has an odd width and height. A second run asks for 16 bits per pixel.
const QByteArray screenDepth
    = qEnvironmentVariableIsSet("OSTREL_TEST_SCREEN_DEPTH") ? qgetenv("OSTREL_TEST_SCREEN_DEPTH") : QByteArray("24");
// Another run asks for 144 dpi, where the cursor is painted half as large again.
const int screenDpi = qEnvironmentVariableIntValue("OSTREL_TEST_SCREEN_DPI");

} // namespace

// Screen and region capture, the cursor overlay and the pointer, on a real X
// server through Qt's xcb platform.
class TestScreenCapture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareScreenCaptureTest(); }

    void init() { LogCapture::instance().clear(); }

    void regionOverAWindow()
    {
        BarsWindow window(QRect(200, 150, 320, 160));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, QRect(200, 150, 321, 161));
        QVERIFY(LogCapture::instance().find("QtScreenCapture created without passing a parent."));
        QCOMPARE(device.appliedRegion(), QRect(200, 150, 320, 160));
        QVideoFrame frame;
        // The window manager-less server may show the window a moment late.
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(4, 40, 32, 80), bars[0], 2), 10000);
        QCOMPARE(frame.size(), QSize(320, 160));
        for (int i = 0; i < 8; ++i)
            QVERIFY2(samePlanes(frame, QRect(i * 40 + 4, 40, 32, 80), bars[i], 2), qPrintable(QString::number(i)));
    }

    void wholeOddScreen()
    {
        QtScreenCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false);
        const QVideoFrame frame = nextFrame(device);
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1279, 719));
        QCOMPARE(frame.size(), QSize(1278, 718));
    }

    // X11 grabs nothing for a rectangle that leaves the screen: the part on
    // the screen is kept and the rest is black, at a constant frame size.
    void regionPartlyOffScreen()
    {
        BarsWindow window(QRect(1279 - 40, 0, 40, 100)); // one white bar at the right edge
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, QRect(1279 - 40, 0, 80, 100));
        QVideoFrame frame;
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(4, 10, 32, 80), bars[0], 2), 10000);
        QCOMPARE(frame.size(), QSize(80, 100));
        QVERIFY(samePlanes(frame, QRect(44, 10, 32, 80), bars[7], 1));

        device.setCaptureRegion(QRect(2000, 2000, 80, 100));
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(0, 0, 80, 100), bars[7], 1), 10000);
        QCOMPARE(LogCapture::instance().count("captured image is null"), 0);
    }

    // The cursor is painted with its hot spot at the pointer; without
    // painting, the picture is clean and the pointer capture runs instead.
    void cursorOverlay()
    {
        BarsWindow window(QRect(100, 100, 320, 160));
        QPixmap red(16, 16);
        red.fill(Qt::red);
        window.setCursor(QCursor(red, 4, 4));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FakeInput input;
        input.moveTo(QPoint(100 + 20 + 4, 100 + 40 + 4)); // the cursor's corner at (20, 40) of the white bar

        QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, true, QRect(100, 100, 320, 160));
        const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
        const int side = int(std::lround(16 * scale));
        QVideoFrame frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = nextFrame(device)).isValid()
                && samePlanes(frame,
                    QRect(
                        24 - int(std::lround(4 * scale)) + 2, 44 - int(std::lround(4 * scale)) + 2, side - 4, side - 4),
                    bars[5], 3),
            10000);
        // Around it the white bar is untouched.
        QVERIFY(samePlanes(frame, QRect(2, 100, 30, 40), bars[0], 2));

        QSignalSpy enable(&device, &QtScreenCapture::enableUserInputCapture);
        device.setDrawCursor(false);
        QCOMPARE(enable.count(), 1);
        QVERIFY(enable.first().first().toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(20, 40, 16, 16), bars[0], 2), 10000);

        // A pointer outside the region paints nothing.
        device.setDrawCursor(true);
        input.moveTo(QPoint(600, 600));
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(2, 2, 36, 156), bars[0], 2), 10000);
    }

    // The pointer of a shared region reaches the capture object's
    // mouseStateOut from the pointer capture's own thread.
    void pointerStatesFromTheRegion()
    {
        VideoDeviceInfo region(0, VideoDeviceInfo::Region, QString(), "region");
        VideoCapture capture;
        capture.setCaptureRegion(QRect(100, 100, 200, 100));
        QSignalSpy states(&capture, &VideoCapture::mouseStateOut);
        FakeInput input;
        input.moveTo(QPoint(150, 125));
        capture.setDevice(&region);
        QTRY_VERIFY_WITH_TIMEOUT(states.count() >= 1, 10000);
        input.button(3, true);
        QTRY_VERIFY_WITH_TIMEOUT(states.last().first().value<UserInputMouseState>().right, 10000);
        const auto state = states.last().first().value<UserInputMouseState>();
        QVERIFY(!state.left && !state.other);
        QCOMPARE(state.position, QPoint(150, 125));
        QCOMPARE(state.x, 0.25);
        QCOMPARE(state.y, 0.25);
        input.button(3, false);
        input.button(2, true);
        QTRY_VERIFY_WITH_TIMEOUT(states.last().first().value<UserInputMouseState>().other, 10000);
        input.button(2, false);
        input.button(1, true);
        QTRY_VERIFY_WITH_TIMEOUT(states.last().first().value<UserInputMouseState>().left, 10000);
        input.button(1, false);

        // Painting the cursor switches the pointer capture off: the empty state is the last word.
        capture.setDrawCursor(true);
        QTRY_VERIFY_WITH_TIMEOUT(states.last().first().value<UserInputMouseState>().x == -1.0, 10000);
        QCOMPARE(states.last().first().value<UserInputMouseState>().position, QPoint(-1, -1));
    }

    // Camera to screen: the camera device dies on the capture thread, the
    // screen device follows on the same thread.
    void switchingDevicesKeepsTheThread()
    {
        VideoDeviceInfo camera(0, VideoDeviceInfo::Camera, "Pattern", "pattern:64x48");
        VideoDeviceInfo screen(0, VideoDeviceInfo::Screen, QString(), ":0");
        VideoCapture capture;
        RecordingSurface surface;
        capture.setVideoSurface(&surface);
        capture.setDevice(&camera);
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames.size() >= 1, 10000);
        QThread* thread = capture.captureDevice()->thread();
        QCOMPARE(thread, capture.captureThread());
        QCOMPARE(thread->objectName(), QStringLiteral("CaptureThread"));
        std::atomic<QThread*> diedOn { nullptr };
        connect(capture.captureDevice(), &QObject::destroyed, [&] { diedOn = QThread::currentThread(); });

        capture.setDevice(&screen);
        QTRY_VERIFY_WITH_TIMEOUT(diedOn.load() != nullptr, 10000);
        QCOMPARE(diedOn.load(), thread);
        const QSize screenSize = QGuiApplication::screens().first()->size();
        QTRY_COMPARE_WITH_TIMEOUT(
            surface.frames.last().size(), QSize(screenSize.width() & ~1, screenSize.height() & ~1), 10000);
        QCOMPARE(capture.captureDevice()->thread(), thread);
        QVERIFY(thread->isRunning());
    }

    void pointerSwitching()
    {
        QtScreenCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false);
        QSignalSpy enable(&device, &QtScreenCapture::enableUserInputCapture);
        auto emitted = [&] {
            QList<bool> values;
            for (const auto& args : enable)
                values << args.first().toBool();
            enable.clear();
            return values;
        };
        QTRY_COMPARE_WITH_TIMEOUT(device.status(), CaptureDeviceBase::Capturing, 10000);
        QCOMPARE(emitted(), QList<bool> { true });
        device.setDrawCursor(true);
        QCOMPARE(emitted(), QList<bool> { false });
        device.setDrawCursor(true);
        QCOMPARE(emitted(), QList<bool>());
        device.setDrawCursor(false);
        QCOMPARE(emitted(), QList<bool> { true });
        device.stopCapture();
        QCOMPARE(emitted(), QList<bool> { false });
        device.setDrawCursor(true); // not capturing: on in every other case
        QCOMPARE(emitted(), QList<bool> { true });
        device.startCapture();
        QCOMPARE(emitted(), QList<bool>());
    }

    void regionRules()
    {
        qint64 now = 100000;
        QtRegionCapture device(
            0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, QRect(10, 20, 801, 601), [&] { return now; });
        QSignalSpy applied(&device, &QtScreenCapture::captureRegionChanged);
        QCOMPARE(device.appliedRegion(), QRect(10, 20, 800, 600));

        now += 200;
        device.setCaptureRegion(QRect(30, 40, 801, 601)); // a move, but 801 is not the applied 800
        QCOMPARE(applied.count(), 0);
        QCOMPARE(device.pendingApplyMs(), 800);
        device.setCaptureRegion(QRect(50, 60, 640, 480)); // taken along by the pending application
        QVERIFY(QMetaObject::invokeMethod(&device, "applyCaptureRegion"));
        QCOMPARE(device.appliedRegion(), QRect(50, 60, 640, 480));

        now += 100;
        device.setCaptureRegion(QRect(70, 80, 640, 480)); // a pure move applies at once
        QCOMPARE(device.appliedRegion(), QRect(70, 80, 640, 480));
        device.setCaptureRegion(QRect(70, 80, 640, 480));
        device.setCaptureRegion(QRect());
        QCOMPARE(applied.count(), 2);

        now += 1001;
        device.setCaptureRegion(QRect(70, 80, 320, 240)); // over a second later: at once
        QCOMPARE(device.appliedRegion(), QRect(70, 80, 320, 240));
        now += 300;
        device.setCaptureRegion(QRect(70, 80, 400, 300));
        QCOMPARE(device.pendingApplyMs(), 700);
        QCOMPARE(device.appliedRegion(), QRect(70, 80, 320, 240));
        // The real timer fires.
        QTRY_COMPARE_WITH_TIMEOUT(device.appliedRegion(), QRect(70, 80, 400, 300), 5000);
        QCOMPARE(applied.count(), 4);
    }

    // A clock set back an hour must not hold the next resize for an hour.
    void resizeAfterTheClockWentBack()
    {
        qint64 now = 10000000;
        QtRegionCapture device(
            0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, QRect(10, 20, 800, 600), [&] { return now; });
        now -= 3600000;
        device.setCaptureRegion(QRect(10, 20, 640, 480));
        QCOMPARE(device.pendingApplyMs(), -1);
        QCOMPARE(device.appliedRegion(), QRect(10, 20, 640, 480));
        // The throttle counts from the new time on.
        now += 300;
        device.setCaptureRegion(QRect(10, 20, 320, 240));
        QCOMPARE(device.pendingApplyMs(), 700);
    }

    void screenGoneStopsTheDevice()
    {
        QtScreenCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false);
        QTRY_COMPARE_WITH_TIMEOUT(device.status(), CaptureDeviceBase::Capturing, 10000);
        device.setScreenList([] { return QList<QScreen*>(); });
        QTRY_COMPARE_WITH_TIMEOUT(device.status(), CaptureDeviceBase::Stopped, 10000);
        QTest::qWait(200);
        QCOMPARE(LogCapture::instance().count("invalid screen index"), 1);
    }

    void badScreenIndex()
    {
        try {
            QtScreenCapture device(1, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false);
            QFAIL("a device for a screen that does not exist");
        } catch (const flog::exception& e) {
            QCOMPARE(std::string(e.what()), std::string("invalid screen index"));
        }
    }

    // The server's own cursor, read through XFixes, is painted at the
    // screen's scale (logical dpi / 96, 1.5 at 144 dpi) with its hot spot
    // scaled alike: the red square's extent in the grab says both.
    void realCursorAtScreenScale_data()
    {
        QTest::addColumn<QPoint>("hotspot");
        QTest::addColumn<QPoint>("pointer"); // in the region
        QTest::newRow("hot spot at the corner") << QPoint(0, 0) << QPoint(60, 40);
        QTest::newRow("hot spot inside") << QPoint(8, 8) << QPoint(100, 80);
        QTest::newRow("hot spot far off the corner") << QPoint(31, 20) << QPoint(150, 100);
    }
    void realCursorAtScreenScale()
    {
        QFETCH(QPoint, hotspot);
        QFETCH(QPoint, pointer);
        const QRect region(400, 100, 240, 200);
        BarsWindow window(
            QRect(region.x() - 320, region.y(), 320 + region.width(), region.height())); // white right of the bars
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FakeInput input;
        const Cursor cursor = solidCursor(input.display(), 32, hotspot);
        XDefineCursor(input.display(), window.winId(), cursor);
        input.moveTo(region.topLeft() + pointer);

        const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
        if (screenDpi == 144)
            QCOMPARE(std::lround(scale * 100), 150L);
        const int side = int(std::lround(32 * scale));
        const QRect expected(
            pointer - QPoint(int(std::lround(hotspot.x() * scale)), int(std::lround(hotspot.y() * scale))),
            QSize(side, side));
        QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, true, region);
        QVideoFrame frame;
        // Red is 82 in luma, white 235: the midway mark finds the square.
        QTRY_COMPARE_WITH_TIMEOUT(
            ((frame = nextFrame(device)), darkPixels(frame, QRect(0, 0, 240, 200), 158)), expected, 10000);
        QVERIFY(samePlanes(frame, expected.adjusted(2, 2, -2, -2), bars[5], 3));
        XFreeCursor(input.display(), cursor);
    }

    void colourCursor_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("painted");
        QTest::newRow("96 dpi") << 1.0 << QRect(50 - 8, 50 - 8, 32, 32);
        QTest::newRow("144 dpi") << 1.5 << QRect(50 - 12, 50 - 12, 48, 48);
    }
    void colourCursor()
    {
        QFETCH(double, scale);
        QFETCH(QRect, painted);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        MouseCursorManager::Entry entry;
        entry.hotspot = QPoint(8, 8);
        entry.colorImage = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        entry.colorImage.fill(Qt::blue);
        MouseCursorManager::paintCursor(image, QPoint(50, 50), scale, entry);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                QCOMPARE(image.pixel(x, y), painted.contains(x, y) ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
    }

    // A monochrome cursor: the AND half, then the XOR half, on a grey background.
    void monochromeCursor()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(qRgb(100, 150, 200));
        MouseCursorManager::Entry entry;
        entry.maskImage = QImage(32, 64, QImage::Format_RGB32);
        entry.maskImage.fill(Qt::black);
        // Columns 0..3 of the 32x32 cursor: AND/XOR 0/0, 0/1, 1/0, 1/1.
        const bool andBit[] = { false, false, true, true };
        const bool xorBit[] = { false, true, false, true };
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < 32; ++y) {
                entry.maskImage.setPixel(c, y, andBit[c] ? 0xffffffff : 0xff000000);
                entry.maskImage.setPixel(c, 32 + y, xorBit[c] ? 0xffffffff : 0xff000000);
            }
        MouseCursorManager::paintCursor(image, QPoint(0, 0), 1.0, entry);
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(2, 0), qRgb(100, 150, 200));
        QCOMPARE(image.pixel(3, 0), qRgb(155, 105, 55));
    }

    void pointerButtons()
    {
        auto source = PointerSource::create();
        FakeInput input;
        input.moveTo(QPoint(321, 123));
        const struct {
            unsigned int button;
            bool left, right, middle;
        } rows[] = { { 1, true, false, false }, { 2, false, false, true }, { 3, false, true, false } };
        for (const auto& row : rows) {
            input.button(row.button, true);
            PointerSource::Sample sample;
            QVERIFY(source->query(&sample));
            QCOMPARE(sample.position, QPoint(321, 123));
            QCOMPARE(sample.left, row.left);
            QCOMPARE(sample.right, row.right);
            QCOMPARE(sample.middle, row.middle);
            input.button(row.button, false);
        }
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestScreenCapture>(
        argc, argv, [](XvfbServer& xvfb) { return xvfb.start(("1279x719x" + screenDepth).constData(), screenDpi); });
}

#include "test_screen_capture.moc"
