#include "orbelle_utils.h"

#include "screen_geometry.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>

namespace {

// 33 ms is about one poll per frame at 30 fps: fast enough for hover areas
// that follow the cursor, and only a real move wakes a binding. Each sample is
// a round trip to the display server, so it runs only while something listens.
constexpr int kCursorPollMs = 33;
// Screens come and go rarely; half a second is soon enough to notice.
constexpr int kGeometryPollMs = 500;

QRect primaryGeometry()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

QList<screen_geometry::Screen> screenList()
{
    QList<screen_geometry::Screen> out;
    for (QScreen* s : QGuiApplication::screens())
        out.append({ s->name(), s->geometry() });
    return out;
}

} // namespace

OrbelleUtils::OrbelleUtils(QObject* parent)
    : QObject(parent)
    , cursorTimer_(this)
    , geometryTimer_(this)
{
    setPrimaryScreen(QGuiApplication::primaryScreen());
    updateVirtualGeometry();
    updateCursorPosition();
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &OrbelleUtils::setPrimaryScreen);
    cursorTimer_.setInterval(kCursorPollMs);
    connect(&cursorTimer_, &QTimer::timeout, this, &OrbelleUtils::pollCursor);
    connect(&geometryTimer_, &QTimer::timeout, this, &OrbelleUtils::updateVirtualGeometry);
    geometryTimer_.start(kGeometryPollMs);
}

void OrbelleUtils::connectNotify(const QMetaMethod& signal)
{
    // Queued: a connection may be made from any thread, with a lock of
    // QObject's held, and the timer belongs to this object's thread.
    if (signal == QMetaMethod::fromSignal(&OrbelleUtils::cursorPosChanged))
        QMetaObject::invokeMethod(&cursorTimer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void OrbelleUtils::pollCursor()
{
    // The last listener is noticed here rather than in disconnectNotify, where
    // asking who is still connected is not allowed. receivers(), unlike
    // isSignalConnected(), forgets QML bindings that have gone.
    if (receivers(SIGNAL(cursorPosChanged())) == 0) {
        cursorTimer_.stop();
        return;
    }
    updateCursorPosition();
}

bool OrbelleUtils::cursorPollActive() const
{
    return cursorTimer_.isActive();
}

void OrbelleUtils::setVirtualScreenGeometry(const QRect& rect)
{
    if (rect == virtualScreenGeometry_)
        return;
    virtualScreenGeometry_ = rect;
    emit virtualScreenGeometryChanged(rect);
}

bool OrbelleUtils::virtualScreenContainsGeometry(const QRect& rect) const
{
    return screen_geometry::containsGeometry(virtualScreenGeometry_, rect);
}

QRect OrbelleUtils::getScreenGeometry(const QString& name) const
{
    return screen_geometry::byName(screenList(), name, primaryGeometry());
}

QRect OrbelleUtils::getScreenGeometry(int x, int y) const
{
    return screen_geometry::byPoint(screenList(), QPoint(x, y), primaryGeometry());
}

QPoint OrbelleUtils::getCursorPos() const
{
    return QCursor::pos();
}

void OrbelleUtils::copyToClipboard(const QString& text) const
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void OrbelleUtils::updateCursorPosition()
{
    const QPoint pos = QCursor::pos();
    if (pos == cursorPos_)
        return;
    cursorPos_ = pos;
    emit cursorPosChanged();
}

void OrbelleUtils::setPrimaryScreen(QScreen* screen)
{
    if (screen == primaryScreen_)
        return;
    primaryScreen_ = screen;
    emit primaryScreenChanged(screen);
}

void OrbelleUtils::updateVirtualGeometry()
{
    setVirtualScreenGeometry(primaryScreen_ ? primaryScreen_->virtualGeometry() : QRect());
}
