// The docked panel and its grip window on a real X server: the pointer is
// moved and pressed through XTEST, so the panel reads the cursor the way it
// does on a desktop, and window positions are asked of the server. Xvfb has
// no window manager; the panel needs none (it places itself). The screen
// picture is saved next to the binary for a person to look at; transparency
// is not judged (there is no compositor).

#include "orbelle.h"
#include "xvfb_test_main.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

} // namespace

class TestKitStickyWindowX11 : public QObject {
    Q_OBJECT

    Display* display_ = nullptr;
    QQmlApplicationEngine* engine_ = nullptr;
    Orbelle* orbelle_ = nullptr;
    QQuickWindow* panel_ = nullptr;

    void pointerTo(QPoint p)
    {
        XTestFakeMotionEvent(display_, -1, p.x(), p.y(), CurrentTime);
        XFlush(display_);
        // The panel reads the cursor by polling it; wait until Qt sees it there.
        QTRY_COMPARE(QCursor::pos(), p);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XFlush(display_);
    }
    // The content slides in after the window has grown: a press before it
    // arrives would miss it.
    void waitForContentAt(QPoint p)
    {
        QTRY_COMPARE(panel_->screen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0).name(),
            QStringLiteral("#2060c0"));
    }
    QRect serverGeometry(const QWindow* window)
    {
        XSync(display_, False);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, Window(window->winId()), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        XWindowAttributes attributes {};
        XGetWindowAttributes(display_, Window(window->winId()), &attributes);
        return QRect(x, y, attributes.width, attributes.height);
    }
    bool mapped(const QWindow* window)
    {
        XSync(display_, False);
        XWindowAttributes attributes {};
        XGetWindowAttributes(display_, Window(window->winId()), &attributes);
        return attributes.map_state == IsViewable;
    }
    QQuickWindow* grip() const
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w != panel_ && qobject_cast<QQuickWindow*>(w))
                return static_cast<QQuickWindow*>(w);
        return nullptr;
    }
    int collapsedWidth() const { return qRound(panel_->property("collapsedWidth").toReal()); }
    int expandedWidth() const { return qRound(panel_->property("expandedWidth").toReal()); }
    bool expanded() const { return panel_->property("expanded").toBool(); }
    QRect panelOnRight(int width) const
    {
        const int height = qRound(kScreenHeight * 0.9);
        return QRect(kScreenWidth - width, (kScreenHeight - height) / 2, width, height);
    }

private slots:
    void initTestCase()
    {
        display_ = XOpenDisplay(nullptr);
        QVERIFY(display_);
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(display_, &event, &error, &major, &minor));
    }
    void cleanupTestCase() { XCloseDisplay(display_); }

    void init()
    {
        // Away from the right edge, where the panel docks first.
        pointerTo(QPoint(kScreenWidth / 2, kScreenHeight / 2));
        engine_ = new QQmlApplicationEngine;
        orbelle_ = new Orbelle(engine_);
        orbelle_->initializeEngine(engine_);
        engine_->load(QFINDTESTDATA("pixels/StickyScene.qml"));
        QVERIFY(!engine_->rootObjects().isEmpty());
        panel_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(panel_);
        QVERIFY(QTest::qWaitForWindowExposed(panel_));
        QVERIFY(grip());
    }
    void cleanup()
    {
        delete engine_;
        engine_ = nullptr;
        panel_ = nullptr;
    }

    // Collapsed, the panel is a thin strip and the grip window holds the edge;
    // a cursor near the grip opens the panel, which then stays open under it.
    void gripOpensThePanel()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!expanded(), 5000);
        QTRY_COMPARE(serverGeometry(panel_), panelOnRight(collapsedWidth()));
        QTRY_VERIFY(mapped(grip()));
        QCOMPARE(serverGeometry(grip()), panelOnRight(collapsedWidth()));

        panel_->screen()->grabWindow(0).save(
            QDir(QCoreApplication::applicationDirPath()).filePath("kit_sticky_collapsed.png"));
        // On the screen the collapsed strip of the panel lies over the grip;
        // without a compositor its transparency is black, so the grip is
        // judged by its own picture.
        const QImage gripPicture = grip()->grabWindow();
        // The default theme's accent (blue A200).
        QCOMPARE(grip()->color().name(), QStringLiteral("#00a2e4"));
        QCOMPARE(gripPicture.pixelColor(gripPicture.rect().center()).name(), grip()->color().name());

        // Left of the strip, inside the grip's padding of 10 dp.
        pointerTo(QPoint(kScreenWidth - collapsedWidth() - 3, kScreenHeight / 2));
        QTRY_VERIFY(expanded());
        QTRY_COMPARE(serverGeometry(panel_), panelOnRight(expandedWidth()));
        QTRY_VERIFY(!mapped(grip()));
        const QPoint inside = panelOnRight(expandedWidth()).center();
        waitForContentAt(inside);

        // Under the cursor the panel outlives its collapse delay several times over.
        pointerTo(inside);
        QTest::qWait(4 * panel_->property("collapseDelay").toInt());
        QVERIFY(expanded());

        QElapsedTimer sinceLeaving;
        pointerTo(QPoint(100, 100));
        sinceLeaving.start();
        QTRY_VERIFY_WITH_TIMEOUT(!expanded(), 5000);
        QVERIFY(sinceLeaving.elapsed() >= panel_->property("collapseDelay").toInt() - 50);
        QTRY_COMPARE(serverGeometry(panel_), panelOnRight(collapsedWidth()));
        QTRY_VERIFY(mapped(grip()));
    }

    // Dragged by the cursor's offset, then docked to the edge of the half it
    // was dropped in; the grip follows to that edge.
    void dragDocksToTheNearerEdge()
    {
        const QPoint grab = QPoint(kScreenWidth - collapsedWidth() - 3, kScreenHeight / 2);
        pointerTo(grab);
        QTRY_VERIFY(expanded());
        QTRY_COMPARE(serverGeometry(panel_), panelOnRight(expandedWidth()));
        const QPoint start = panel_->position();
        waitForContentAt(grab);

        button(true);
        QTRY_VERIFY(panel_->property("dragging").toBool());
        pointerTo(grab + QPoint(-200, 40));
        QTRY_COMPARE(panel_->position(), start + QPoint(-200, 40));
        QTRY_COMPARE(serverGeometry(panel_).topLeft(), start + QPoint(-200, 40));
        pointerTo(QPoint(300, 200));
        QTRY_COMPARE(panel_->position(), start + QPoint(300, 200) - grab);
        const QImage dragged = panel_->screen()->grabWindow(0).toImage();
        dragged.save(QDir(QCoreApplication::applicationDirPath()).filePath("kit_sticky_dragged.png"));
        button(false);

        QTRY_VERIFY(!panel_->property("dragging").toBool());
        QCOMPARE(panel_->property("anchor").toString(), QStringLiteral("left"));
        const int height = qRound(kScreenHeight * 0.9);
        const QRect left(0, (kScreenHeight - height) / 2, expandedWidth(), height);
        QTRY_COMPARE(serverGeometry(panel_), left);

        pointerTo(QPoint(kScreenWidth / 2, kScreenHeight / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!expanded(), 5000);
        QTRY_VERIFY(mapped(grip()));
        QCOMPARE(serverGeometry(grip()), QRect(0, left.y(), collapsedWidth(), height));
        QTRY_COMPARE(serverGeometry(panel_), QRect(0, left.y(), collapsedWidth(), height));

        // And back: dropped right of the middle, it docks right again. The
        // grip's padding lies on its left, off the screen on this side.
        pointerTo(QPoint(2, kScreenHeight / 2));
        QTRY_VERIFY(expanded());
        QTRY_COMPARE(serverGeometry(panel_), QRect(0, left.y(), expandedWidth(), height));
        waitForContentAt(QPoint(2, kScreenHeight / 2));
        button(true);
        QTRY_VERIFY(panel_->property("dragging").toBool());
        pointerTo(QPoint(kScreenWidth / 2 + 100, kScreenHeight / 2));
        button(false);
        QTRY_VERIFY(!panel_->property("dragging").toBool());
        QCOMPARE(panel_->property("anchor").toString(), QStringLiteral("right"));
        QTRY_COMPARE(serverGeometry(panel_), panelOnRight(expandedWidth()));
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestKitStickyWindowX11, QApplication>(
        argc, argv, [](XvfbServer& xvfb) { return xvfb.startForQuickScenes("1280x1024x24"); },
        registerOrbelleResources);
}

#include "test_kit_sticky_window_x11.moc"
