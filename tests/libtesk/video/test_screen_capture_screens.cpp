#include "capture/qt_screen_capture.h"
#include "capture/video_capture.h"
#include "capture/video_device_info.h"
#include "capture/video_device_manager.h"

#include "../support/xvfb_test_main.h"
#include "screen_test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

// Two screens of different sizes side by side; below the smaller one lies a
// strip of the desktop's bounding box that no screen shows.
const QRect firstScreen(0, 0, 800, 600);
const QRect secondScreen(800, 0, 640, 480);

VideoDeviceInfo* row(VideoDeviceManager& manager, int i)
{
    return manager.data(manager.index(i), Qt::UserRole + 1).value<VideoDeviceInfo*>();
}

} // namespace

// Screen sharing on a desktop of two screens: the device list, whole-screen
// and region grabs, the cursor overlay and the pointer, each placed by the
// offset of the screen they belong to.
class TestScreenCaptureScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareScreenCaptureTest();
        const auto screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0)->geometry(), firstScreen);
        QCOMPARE(screens.at(1)->geometry(), secondScreen);
        QCOMPARE(screens.at(0)->virtualGeometry(), firstScreen | secondScreen);
    }

    void init() { LogCapture::instance().clear(); }

    void oneDevicePerScreen()
    {
        VideoDeviceManager manager;
        manager.setCameraList([] { return QList<CameraSourceInfo>(); });
        manager.setScreenDevicesEnabled(true);
        QVERIFY(QMetaObject::invokeMethod(&manager, "update"));
        const auto screens = QGuiApplication::screens();
        QCOMPARE(manager.rowCount(), 3);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(row(manager, i)->type(), VideoDeviceInfo::Screen);
            QCOMPARE(row(manager, i)->id(), i);
            QCOMPARE(row(manager, i)->name(), QString());
            QCOMPARE(row(manager, i)->uniqueName(), screens.at(i)->name());
        }
        QVERIFY(screens.at(0)->name() != screens.at(1)->name());
        QCOMPARE(row(manager, 2)->type(), VideoDeviceInfo::Region);
        QCOMPARE(row(manager, 2)->uniqueName(), QStringLiteral("region"));
    }

    // The second screen's own picture, from its own top-left corner.
    void wholeSecondScreen()
    {
        BarsWindow window(QRect(secondScreen.topLeft() + QPoint(100, 60), QSize(320, 160)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtScreenCapture device(1, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false);
        QVideoFrame frame;
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(100 + 4, 60 + 40, 32, 80), bars[0], 2),
            10000);
        QCOMPARE(frame.size(), secondScreen.size());
        for (int i = 0; i < 8; ++i)
            QVERIFY2(samePlanes(frame, QRect(100 + i * 40 + 4, 60 + 40, 32, 80), bars[i], 2),
                qPrintable(QString::number(i)));
        QCOMPARE(LogCapture::instance().count("captured image is null"), 0);
    }

    // A region in desktop coordinates, grabbed through the first screen:
    // what lies on a screen is grabbed, what lies on none is black.
    void regionAcrossTheDesktop_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<QRect>("onScreen"); // in the frame: the window's bars
        QTest::addColumn<QRect>("offScreen"); // in the frame: black

        // The window straddles the seam: its bars 0..3 on the first screen, 4..7 on the second.
        QTest::newRow("across the seam") << QRect(640, 100, 320, 160) << QRect(0, 0, 320, 160) << QRect();
        QTest::newRow("under the smaller screen")
            << QRect(1000, 400, 200, 160) << QRect(0, 0, 200, 80) << QRect(0, 80, 200, 80);
        QTest::newRow("past the right edge")
            << QRect(1360, 100, 160, 160) << QRect(0, 0, 80, 160) << QRect(80, 0, 80, 160);
    }
    void regionAcrossTheDesktop()
    {
        QFETCH(QRect, region);
        QFETCH(QRect, onScreen);
        QFETCH(QRect, offScreen);
        // Each window is placed so that the region's left edge meets bar 0.
        BarsWindow window(QRect(region.topLeft(), onScreen.size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, region);
        QVideoFrame frame;
        const int barRow = onScreen.height() / 2 - 20;
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = nextFrame(device)).isValid() && samePlanes(frame, QRect(4, barRow, 32, 40), bars[0], 2), 10000);
        QCOMPARE(frame.size(), region.size());
        for (int i = 0; i < onScreen.width() / 40; ++i)
            QVERIFY2(samePlanes(frame, QRect(i * 40 + 4, barRow, 32, 40), bars[i], 2), qPrintable(QString::number(i)));
        if (!offScreen.isNull())
            QVERIFY(samePlanes(frame, offScreen, bars[7], 1));
        QCOMPARE(LogCapture::instance().count("captured image is null"), 0);
    }

    // The cursor on the second screen lands at its place in that screen's
    // picture; a grab of the first screen leaves it out.
    void cursorOnTheSecondScreen()
    {
        BarsWindow window(secondScreen); // white right of the bars
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FakeInput input;
        const Cursor cursor = solidCursor(input.display(), 16, QPoint(4, 4));
        XDefineCursor(input.display(), window.winId(), cursor);
        const QPoint inScreen(400, 200);
        input.warpTo(secondScreen.topLeft() + inScreen);

        const double scale = QGuiApplication::screens().at(1)->logicalDotsPerInch() / 96.0;
        const int side = int(std::lround(16 * scale));
        const int hot = int(std::lround(4 * scale));
        const QRect expected(inScreen - QPoint(hot, hot), QSize(side, side));
        QtScreenCapture second(1, { -1, -1 }, 1.0, { -1, -1 }, nullptr, true);
        QVideoFrame frame;
        QTRY_COMPARE_WITH_TIMEOUT(
            ((frame = nextFrame(second)), darkPixels(frame, QRect(320, 0, 320, 480), 158)), expected, 10000);

        // The first screen's picture has no cursor at any offset.
        QtScreenCapture first(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, true);
        QVERIFY((frame = nextFrame(first)).isValid());
        QCOMPARE(frame.size(), firstScreen.size());
        QVERIFY(!samePlanes(frame, expected, bars[5], 20));
        XFreeCursor(input.display(), cursor);
    }

    // A shared region on the second screen: the pointer's place is relative
    // to that region, in desktop coordinates.
    void pointerOverARegionOnTheSecondScreen()
    {
        VideoDeviceInfo region(0, VideoDeviceInfo::Region, QString(), "region");
        VideoCapture capture;
        capture.setCaptureRegion(QRect(secondScreen.x() + 100, 80, 400, 200));
        QSignalSpy states(&capture, &VideoCapture::mouseStateOut);
        FakeInput input;
        input.warpTo(QPoint(secondScreen.x() + 200, 130));
        capture.setDevice(&region);
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().first().value<UserInputMouseState>().x >= 0, 10000);
        auto state = states.last().first().value<UserInputMouseState>();
        QCOMPARE(state.position, QPoint(secondScreen.x() + 200, 130));
        QCOMPARE(state.x, 0.25);
        QCOMPARE(state.y, 0.25);

        // The same place on the first screen is outside the region.
        input.warpTo(QPoint(200, 130));
        QTRY_VERIFY_WITH_TIMEOUT(
            states.last().first().value<UserInputMouseState>().position == QPoint(200, 130), 10000);
        state = states.last().first().value<UserInputMouseState>();
        QCOMPARE(state.x, -1.0);
        QCOMPARE(state.y, -1.0);
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestScreenCaptureScreens>(argc, argv, [](XvfbServer& xvfb) {
        const auto at = [](const QRect& r) {
            return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
        };
        return xvfb.startJoined({ at(firstScreen), at(secondScreen) });
    });
}

#include "test_screen_capture_screens.moc"
