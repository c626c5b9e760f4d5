/*
 * Drives a PopoutWindow with hand-made mouse moves and checks the geometry, hovered border, mask
 * and signals that follow. A gesture has a fixed order: a move over the window sets mouseBorder(),
 * startDrag() or startResize() takes a grab point in window coordinates, further moves change the
 * geometry, and stopDrag() ends either kind. The tests share no state: each builds its own window
 * at (100, 100), 640x480, and the expected numbers rest on that.
 */
#include "grid/popout_window.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

// A mouse move as the platform delivers it: the window-local and the screen position.
void moveTo(PopoutWindow& window, QPoint global)
{
    // The local point is worked out from where the window is now, so it stays right after an
    // earlier move has shifted the window. No button is reported as held: a drag lives from
    // startDrag() to stopDrag(), not from the button state.
    QMouseEvent move(QEvent::MouseMove, QPointF(global - window.position()), QPointF(global), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
}

} // namespace

class TestPopoutWindow : public QObject {
    Q_OBJECT

private slots:
    void startsFramelessAndTransparent()
    {
        PopoutWindow window;
        QCOMPARE(window.geometry(), QRect(100, 100, 640, 480));
        QCOMPARE(window.flags(), Qt::WindowFlags(Qt::FramelessWindowHint));
        QCOMPARE(window.color(), QColor(0, 0, 0, 0));
        QCOMPARE(window.mouseBorder(), 0);
        QCOMPARE(window.resizeBorderSize(), 8);
        QCOMPARE(window.forceAspectRatio(), -1.0f);
    }

    void restrictedSize_data()
    {
        QTest::addColumn<float>("ratio");
        QTest::addColumn<QPoint>("grabbed"); // local point of a resize; (-1,-1): none
        QTest::addColumn<QSize>("mask");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("result");
        const QPoint none(-1, -1);
        // The dragged edge decides which side leads. Here the width does: 600 / 1.5 = 400, and the
        // requested height of 123 is dropped.
        QTest::newRow("right edge sets the width")
            << 1.5f << QPoint(636, 240) << QSize() << QSize(600, 123) << QSize(600, 400);
        // The height leads: 300 * 1.5 = 450, whatever width was asked for.
        QTest::newRow("bottom edge sets the height")
            << 1.5f << QPoint(320, 476) << QSize() << QSize(777, 300) << QSize(450, 300);
        QTest::newRow("corner sets the height")
            << 1.5f << QPoint(2, 2) << QSize() << QSize(500, 300) << QSize(450, 300);
        QTest::newRow("no resize sets the height") << 1.5f << none << QSize() << QSize(500, 300) << QSize(450, 300);
        QTest::newRow("ratio 0.01 is off") << 0.01f << none << QSize() << QSize(641, 481) << QSize(641, 481);
        QTest::newRow("ratio -1 is off") << -1.0f << none << QSize() << QSize(641, 481) << QSize(641, 481);
        // The mask names the low bits to clear in each side: with 1, 641 becomes 640 and 481
        // becomes 480.
        QTest::newRow("even sizes") << -1.0f << none << QSize(1, 1) << QSize(641, 481) << QSize(640, 480);
        QTest::newRow("minimum size") << -1.0f << none << QSize() << QSize(50, 10) << QSize(200, 150);
        // Past the largest window side; the ratio's float product would not fit an int.
        QTest::newRow("absurd ratio gives the widest window")
            << 1e30f << none << QSize() << QSize(500, 300) << QSize((1 << 24) - 1, 300);
        QTest::newRow("infinite ratio is refused")
            << std::numeric_limits<float>::infinity() << none << QSize() << QSize(641, 481) << QSize(641, 481);
    }

    void restrictedSize()
    {
        QFETCH(float, ratio);
        QFETCH(QPoint, grabbed);
        QFETCH(QSize, mask);
        QFETCH(QSize, requested);
        QFETCH(QSize, result);
        PopoutWindow window;
        window.setMinimumSize(QSize(200, 150));
        // A default QSize is (-1, -1), which is invalid and would be a mask of all ones; (0, 0)
        // clears no bits.
        window.setSizeMask(mask.isValid() ? mask : QSize(0, 0));
        if (grabbed != QPoint(-1, -1)) {
            moveTo(window, window.position() + grabbed);
            window.startResize(grabbed, PopoutWindow::Borders(window.mouseBorder()));
        }
        // Set after the grab, because a ratio resizes the window at once: 1.5 makes it 720 wide,
        // and x = 636 would no longer lie on the right edge.
        window.setForceAspectRatio(ratio);
        QCOMPARE(window.restrictedSize(requested), result);
    }

    // Borders are bits: top 1, bottom 2, left 4, right 8, and a corner is the sum of its two, so
    // top-left is 5 and bottom-right is 10.
    void hoverBorders_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<int>("border");
        QTest::newRow("top-left pixel") << QSize(640, 480) << QPoint(0, 0) << 5;
        QTest::newRow("centre") << QSize(640, 480) << QPoint(320, 240) << 0;
        QTest::newRow("last pixel of the left band") << QSize(640, 480) << QPoint(7, 240) << 4;
        QTest::newRow("first pixel past it") << QSize(640, 480) << QPoint(8, 240) << 0;
        // With a width of 640 the right band runs from 631 to 639, the left one from 0 to 7.
        QTest::newRow("right band") << QSize(640, 480) << QPoint(631, 240) << 8;
        QTest::newRow("before the right band") << QSize(640, 480) << QPoint(630, 240) << 0;
        QTest::newRow("bottom-right pixel") << QSize(640, 480) << QPoint(639, 479) << 10;
        QTest::newRow("outside") << QSize(640, 480) << QPoint(-1, 240) << 0;
        // At a height of 10 the top and bottom bands overlap, so y = 5 is in both: 1 + 2 = 3.
        QTest::newRow("low window") << QSize(640, 10) << QPoint(320, 5) << 3;
    }

    void hoverBorders()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, local);
        QFETCH(int, border);
        PopoutWindow window;
        window.resize(size);
        // Start from no border, before the spy exists, so that the one signal counted can only
        // come from the move under test.
        moveTo(window, window.position() + QPoint(320, 240));
        QSignalSpy changed(&window, &PopoutWindow::mouseBorderChanged);
        moveTo(window, window.position() + local);
        QCOMPARE(window.mouseBorder(), border);
        QCOMPARE(changed.count(), border != 0 ? 1 : 0);
    }

    void drag()
    {
        PopoutWindow window;
        QSignalSpy dragging(&window, &PopoutWindow::draggingChanged);
        window.startDrag(QPoint(10, 10));
        QVERIFY(window.dragging());
        // The grab point stays under the mouse: (300, 250) - (10, 10) puts the corner at (290,
        // 240).
        moveTo(window, QPoint(300, 250));
        QCOMPARE(window.geometry(), QRect(290, 240, 640, 480));
        // A second press keeps the first grab point.
        window.startDrag(QPoint(50, 50));
        moveTo(window, QPoint(400, 300));
        // 400 - 10 and 300 - 10; the second grab point would have given (350, 250).
        QCOMPARE(window.geometry(), QRect(390, 290, 640, 480));
        QCOMPARE(dragging.count(), 1);
        window.stopDrag();
        QVERIFY(!window.dragging());
        QCOMPARE(dragging.count(), 2);
        moveTo(window, QPoint(500, 500));
        QCOMPARE(window.geometry(), QRect(390, 290, 640, 480));
    }

    void resize_data()
    {
        QTest::addColumn<QPoint>("grabbed");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("geometry");
        // Only the grabbed side follows: the width grows by 60 and the 99 downwards is ignored.
        QTest::newRow("right edge") << QPoint(636, 240) << QPoint(60, 99) << QRect(100, 100, 700, 480);
        QTest::newRow("bottom-right corner") << QPoint(636, 476) << QPoint(-40, 20) << QRect(100, 100, 600, 500);
        // The bottom edge stays at 580, so moving the top up by 50 adds 50 to the height.
        QTest::newRow("top edge") << QPoint(320, 2) << QPoint(0, -50) << QRect(100, 50, 640, 530);
        // Narrower than the minimum: the left edge follows the mouse, the right one gives way.
        QTest::newRow("left edge past the minimum") << QPoint(2, 240) << QPoint(500, 0) << QRect(600, 100, 300, 480);
        // Turned inside out: the window stays as it is.
        QTest::newRow("inverted") << QPoint(2, 240) << QPoint(900, 0) << QRect(100, 100, 640, 480);
    }

    void resize()
    {
        QFETCH(QPoint, grabbed);
        QFETCH(QPoint, delta);
        QFETCH(QRect, geometry);
        PopoutWindow window;
        // The right edge starts at 740. A left edge dragged to 600 leaves 140, so the width is
        // held at 300 and the right edge moves to 900. The inverted row asks for a left edge at
        // 1000, beyond the right one.
        window.setMinimumSize(QSize(300, 200));
        // Kept in screen coordinates, since window.position() changes while a left or top edge is
        // dragged.
        const QPoint press = window.position() + grabbed;
        moveTo(window, press);
        QSignalSpy resizing(&window, &PopoutWindow::resizingChanged);
        window.startResize(grabbed, PopoutWindow::Borders(window.mouseBorder()));
        QVERIFY(window.resizing());
        moveTo(window, press + delta);
        QCOMPARE(window.geometry(), geometry);
        window.stopDrag();
        // One signal for the start and one for the stop, even where the geometry never changed.
        QCOMPARE(resizing.count(), 2);
    }

    void ratioFollowsAResize()
    {
        PopoutWindow window;
        window.setForceAspectRatio(1.5f);
        // Set at once, from the height.
        QCOMPARE(window.size(), QSize(720, 480));
        moveTo(window, window.position() + QPoint(716, 240));
        window.startResize(QPoint(716, 240), PopoutWindow::BorderRight);
        // 120 to the left of the press: 720 - 120 = 600 wide, and 600 / 1.5 = 400 high.
        moveTo(window, window.position() + QPoint(596, 240));
        QCOMPARE(window.size(), QSize(600, 400));
    }

    void inputCutout()
    {
        PopoutWindow window;
        // The four numbers are margins from the left, top, right and bottom, not the hole itself.
        // At 640x480 the hole covers x 16 to 624 and y 76 to 464, and the region is the frame
        // around it.
        window.setInputCutout(QRect(16, 76, 16, 16));
        // The rectangle alone sets no mask; it takes the enabled flag as well, and losing either
        // one clears the mask again.
        QVERIFY(window.mask().isEmpty());
        window.setInputCutoutEnabled(true);
        const QRegion region = window.mask();
        QCOMPARE(region, window.cutoutRegion());
        for (const QPoint& frame : { QPoint(15, 100), QPoint(625, 100), QPoint(100, 75), QPoint(100, 465) })
            QVERIFY2(region.contains(frame), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
        for (const QPoint& inner : { QPoint(16, 76), QPoint(624, 100), QPoint(624, 464), QPoint(320, 240) })
            QVERIFY2(!region.contains(inner), qPrintable(QStringLiteral("%1,%2").arg(inner.x()).arg(inner.y())));

        // The mask follows the size.
        window.resize(800, 600);
        // This point lay outside the old 640 wide window, so it is in the mask only if the resize
        // rebuilt it.
        QVERIFY(window.mask().contains(QPoint(785, 300)));
        QVERIFY(!window.mask().contains(QPoint(784, 300)));

        window.setInputCutout(QRect());
        QVERIFY(window.mask().isEmpty());
        window.setInputCutout(QRect(16, 76, 16, 16));
        window.setInputCutoutEnabled(false);
        QVERIFY(window.mask().isEmpty());
    }

    void closeAnnouncesFirst()
    {
        PopoutWindow window;
        window.show();
        bool visibleWhenAnnounced = false;
        connect(&window, &PopoutWindow::closing, this, [&] { visibleWhenAnnounced = window.isVisible(); });
        // The return value tells only that a method of that name was found and invoked, hence the
        // separate visibility checks.
        QVERIFY(QMetaObject::invokeMethod(&window, "close"));
        QVERIFY(visibleWhenAnnounced);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestPopoutWindow)
#include "test_popout_window.moc"
