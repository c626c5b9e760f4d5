/*
 * Checks that a drag and a resize reach the X server, not just Qt's idea of the geometry. Mouse
 * moves are sent straight to the window inside the process, and the resulting position and size
 * are read back over a second connection, display_, which is opened before the tests and closed
 * after them.
 */
#include "../support/xvfb_test_main.h"
#include "grid/popout_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QtTest>

#include <X11/Xlib.h>

// The window as the X server places it, asked through a connection of the
// test's own, as another program on the desktop would see it.
class TestPopoutWindowX11 : public QObject {
    Q_OBJECT

    Display* display_ = nullptr;

    QRect serverGeometry(const QWindow& window)
    {
        // This waits for the requests of this connection only. Qt talks to the server over its
        // own, so callers poll with QTRY_COMPARE.
        XSync(display_, False);
        int x = 0;
        int y = 0;
        Window child = 0;
        // The x and y in the window attributes are relative to the parent window; translating the
        // origin to the root gives the screen position.
        XTranslateCoordinates(display_, Window(window.winId()), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        XWindowAttributes attributes {};
        XGetWindowAttributes(display_, Window(window.winId()), &attributes);
        return QRect(x, y, attributes.width, attributes.height);
    }

    static void moveTo(PopoutWindow& window, QPoint global)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(global - window.position()), QPointF(global), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    }

private slots:
    void initTestCase()
    {
        display_ = XOpenDisplay(nullptr);
        QVERIFY(display_);
    }

    void cleanupTestCase() { XCloseDisplay(display_); }

    void dragAndResizeMoveTheServerWindow()
    {
        PopoutWindow window;
        window.setMinimumSize(QSize(200, 150));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(serverGeometry(window), QRect(100, 100, 640, 480));

        window.startDrag(QPoint(10, 10));
        moveTo(window, QPoint(300, 250));
        window.stopDrag();
        QTRY_COMPARE(serverGeometry(window), QRect(290, 240, 640, 480));

        // From the left edge past the minimum: the left edge where the mouse put it.
        const QPoint press = window.position() + QPoint(2, 240);
        moveTo(window, press);
        // The hover has to register the left border before the resize begins.
        QCOMPARE(window.mouseBorder(), int(PopoutWindow::BorderLeft));
        window.startResize(QPoint(2, 240), PopoutWindow::BorderLeft);
        moveTo(window, press + QPoint(500, 0));
        window.stopDrag();
        // The left edge goes from 290 to 790. With the right edge at 930 that leaves 140, below
        // the minimum, so the width is 200.
        QTRY_COMPARE(serverGeometry(window), QRect(790, 240, 200, 480));
        QCOMPARE(window.geometry(), QRect(790, 240, 200, 480));
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestPopoutWindowX11>(argc, argv, [](XvfbServer& xvfb) { return xvfb.start(); });
}

#include "test_popout_window_x11.moc"
