/*
 * Moves and resizes a frameless window from its own mouse moves and holds its size to the rules
 * set on it. startDrag or startResize records where the cursor took hold, and mouseMoveEvent
 * derives each new geometry from that record until stopDrag; otherwise the moves track which edge
 * the cursor is near. That tracked edge decides what a resize changes and which side leads the
 * forced ratio. Changes of size, ratio and cut-out come back through the signals connected in the
 * constructor, which rebuild the input mask or correct the size.
 */
#include "grid/popout_window.h"

#include "types/qml_module.h"

#include <QCursor>
#include <QMouseEvent>
#include <QQmlEngine>

#include <cmath>

namespace {

// A forced ratio at or below this counts as none.
constexpr float kMinAspectRatio = 0.01f;
// The largest side Qt gives a window. A side computed from an extreme ratio
// is cut to it: converting a float beyond the int's range is undefined.
constexpr int kMaxWindowSide = (1 << 24) - 1;

// Rounds toward zero, so 426.67 gives 426. The limit, 16777215, is exact as a float, so the
// comparison does not shift it.
int windowSide(float value)
{
    return value < static_cast<float>(kMaxWindowSide) ? static_cast<int>(value) : kMaxWindowSide;
}

} // namespace

PopoutWindow::PopoutWindow(QWindow* parent)
    : QQuickWindow(parent)
{
    connect(this, &PopoutWindow::inputCutoutChanged, this, &PopoutWindow::updateCutoutMask);
    // The mask's inner rectangle is measured from the right and bottom edges too, so a resize has
    // to rebuild it just as a new cut-out does.
    connect(this, &QWindow::widthChanged, this, &PopoutWindow::updateCutoutMask);
    connect(this, &QWindow::heightChanged, this, &PopoutWindow::updateCutoutMask);
    connect(this, &PopoutWindow::inputCutoutEnabledChanged, this, &PopoutWindow::updateCutoutMask);
    connect(this, &PopoutWindow::forceAspectRatioChanged, this, &PopoutWindow::reapplyWindowSizeRestrictions);
    // Catches sizes that did not pass through restrictedSize, such as a width or height written
    // from QML.
    connect(this, &QWindow::widthChanged, this, &PopoutWindow::reapplyWindowSizeRestrictions);
    connect(this, &QWindow::heightChanged, this, &PopoutWindow::reapplyWindowSizeRestrictions);

    setFlags(Qt::FramelessWindowHint);
    setColor(QColor(0, 0, 0, 0));
    setGeometry(QRect(QPoint(100, 100), restrictedSize(QSize(640, 480))));
}

PopoutWindow::~PopoutWindow() = default;

void PopoutWindow::setResizeBorderSize(int value)
{
    if (value == resizeBorderSize_)
        return;
    resizeBorderSize_ = value;
    // Runs before the signal, so that a handler already reads the border that matches the new
    // size.
    updateMouseBorder(QCursor::pos());
    emit resizeBorderSizeChanged();
}

void PopoutWindow::setForceAspectRatio(float value)
{
    // An infinite ratio has no side to give, and NaN would signal on every write.
    if (!std::isfinite(value) || value == forceAspectRatio_)
        return;
    forceAspectRatio_ = value;
    emit forceAspectRatioChanged();
}

void PopoutWindow::setSizeMask(QSize value)
{
    if (value == sizeMask_)
        return;
    sizeMask_ = value;
    emit sizeMaskChanged();
}

void PopoutWindow::setInputCutout(const QRect& value)
{
    if (value == inputCutout_)
        return;
    inputCutout_ = value;
    emit inputCutoutChanged();
}

void PopoutWindow::setInputCutoutEnabled(bool value)
{
    if (value == inputCutoutEnabled_)
        return;
    inputCutoutEnabled_ = value;
    emit inputCutoutEnabledChanged();
}

// Raises the size to the minimum first, then derives one side from the other. At ratio 1.5, 640 x
// 480 becomes 720 x 480 normally, but 640 x 426 while a side edge is dragged.
QSize PopoutWindow::restrictedSize(QSize size) const
{
    int w = std::max(size.width(), minimumWidth());
    int h = std::max(size.height(), minimumHeight());
    if (forceAspectRatio_ > kMinAspectRatio) {
        // Dragging a side edge sets the width; every other handle sets the height.
        if (resizing_ && (mouseBorder_ == BorderLeft || mouseBorder_ == BorderRight))
            h = windowSide(static_cast<float>(w) / forceAspectRatio_);
        else
            w = windowSide(static_cast<float>(h) * forceAspectRatio_);
    }
    // Clearing bits comes last because the ratio can yield any side: with a mask of 1, 427 becomes
    // 426.
    w &= ~sizeMask_.width();
    h &= ~sizeMask_.height();
    return QSize(w, h);
}

void PopoutWindow::reapplyWindowSizeRestrictions()
{
    const QRect current = geometry();
    const QSize restricted = restrictedSize(current.size());
    // setGeometry can lead back here through the size signals; the comparison ends that loop once
    // the size needs no more change.
    if (restricted != current.size())
        setGeometry(QRect(current.topLeft(), restricted));
}

QRegion PopoutWindow::cutoutRegion() const
{
    // Both corners of this QRect are inclusive. In a 200 x 100 window, a cut-out of (10, 20, 5, 8)
    // spans (10, 20) to (195, 92), which leaves 10 columns on the left, 4 on the right, 20 rows
    // above and 7 below.
    const QRect inner(QPoint(inputCutout_.x(), inputCutout_.y()),
        QPoint(width() - inputCutout_.width(), height() - inputCutout_.height()));
    return QRegion(0, 0, width(), height()).subtracted(QRegion(inner));
}

void PopoutWindow::updateCutoutMask()
{
    // An empty region lifts the mask, so the whole window takes input again. A cut-out counts as
    // valid only with a width and height of at least 1.
    setMask(inputCutout_.isValid() && inputCutoutEnabled_ ? cutoutRegion() : QRegion());
}

void PopoutWindow::testMouseInCutoutMask()
{
    const QPoint p = QCursor::pos();
    // geometry() is in screen coordinates and the region in window coordinates, hence the
    // subtraction.
    const bool transparent = !(geometry().contains(p) && cutoutRegion().contains(p - position()));
    if (transparent == transparentToInput_)
        return;
    transparentToInput_ = transparent;
    if (transparent)
        setCursor(Qt::ArrowCursor);
    updateMouseBorder(p);
    emit transparentToInputChanged();
}

// Sets one bit per edge band the cursor is in, so a corner gets two. For a window at x 100, 640
// wide, with a border size of 8, columns 100 to 107 count as left and 731 to 739 as right.
// BorderOutside, having no bits, also stands for the middle of the window.
void PopoutWindow::updateMouseBorder(QPoint globalPos)
{
    int border = BorderOutside;
    const QRect g = geometry();
    if (g.contains(globalPos)) {
        const int b = resizeBorderSize_;
        if (globalPos.y() < g.top() + b)
            border |= BorderTop;
        if (globalPos.y() >= g.bottom() - b)
            border |= BorderBottom;
        if (globalPos.x() < g.left() + b)
            border |= BorderLeft;
        if (globalPos.x() >= g.right() - b)
            border |= BorderRight;
    }
    if (border == mouseBorder_)
        return;
    mouseBorder_ = border;
    emit mouseBorderChanged();
}

void PopoutWindow::startDrag(QPoint localMousePos)
{
    if (dragging_)
        return;
    // For a drag this is the cursor's offset within the window, while startResize stores a screen
    // position in the same field. Grabbed at (30, 10), the window goes to (150, 140) when the
    // cursor reaches (180, 150).
    grabPoint_ = mapToGlobal(localMousePos) - position();
    dragging_ = true;
    emit draggingChanged();
}

void PopoutWindow::startResize(QPoint localMousePos, PopoutWindow::Borders)
{
    if (resizing_)
        return;
    grabPoint_ = mapToGlobal(localMousePos);
    resizing_ = true;
    // The moves are measured from this snapshot, not from the previous move, so corrections by the
    // minimum or the ratio do not add up.
    startGeometry_ = geometry();
    emit resizingChanged();
}

// Ends either mode, and signals only the one that was running.
void PopoutWindow::stopDrag()
{
    if (dragging_) {
        dragging_ = false;
        emit draggingChanged();
    }
    if (resizing_) {
        resizing_ = false;
        emit resizingChanged();
    }
}

void PopoutWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->screenPos().toPoint();
    // A resize takes precedence over a drag if both were started. Returning early also keeps
    // updateMouseBorder from switching edges in the middle of the resize.
    if (resizing_) {
        QRect r = startGeometry_;
        const int dx = p.x() - grabPoint_.x();
        const int dy = p.y() - grabPoint_.y();
        // In a window so small that opposite bands overlap, both bits can be set; right then wins
        // over left, and top over bottom.
        if (mouseBorder_ & BorderRight)
            r.setRight(r.right() + dx);
        else if (mouseBorder_ & BorderLeft)
            r.setLeft(r.left() + dx);
        if (mouseBorder_ & BorderTop)
            r.setTop(r.top() + dy);
        else if (mouseBorder_ & BorderBottom)
            r.setBottom(r.bottom() + dy);
        // An edge dragged past its opposite gives an inverted rectangle, so the window keeps its
        // present geometry for this move.
        if (r.left() > r.right() || r.top() > r.bottom())
            r = geometry();
        // The top-left stays: a size cut by the minimum or the ratio while the
        // left or top edge is dragged moves the opposite edge.
        setGeometry(QRect(r.topLeft(), restrictedSize(r.size())));
        event->accept();
        return;
    }
    if (dragging_) {
        QRect g = geometry();
        g.moveTopLeft(p - grabPoint_);
        setGeometry(g);
        event->accept();
        return;
    }
    updateMouseBorder(p);
    QQuickWindow::mouseMoveEvent(event);
}

void PopoutWindow::close()
{
    // Emitted first, so that handlers run before the window closes. QWindow::close is not virtual:
    // a call through a QWindow pointer does not come here.
    emit closing();
    QQuickWindow::close();
}

void PopoutWindow::registerType()
{
    qmlRegisterType<PopoutWindow>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "PopoutWindow");
}
