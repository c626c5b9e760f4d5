/*
 * Finds the pointer and paints its picture into an image, with all system access going through one
 * PointerSource. drawCursor asks the source for the current cursor, keeps it in a cache by serial
 * and leaves the painting to paintCursor, which depends only on its arguments. A failed query
 * leaves the image untouched.
 */
#include "capture/mouse_cursor_manager.h"

#include "platform/pointer_source.h"

#include <QPainter>
#include <QScreen>

#include <cmath>

MouseCursorManager::MouseCursorManager(QObject* parent, std::unique_ptr<PointerSource> source)
    : QObject(parent)
    , source_(std::move(source))
{
    clock_.start();
}

MouseCursorManager::~MouseCursorManager() = default;

PointerSource& MouseCursorManager::source()
{
    // Made on first use, so the display connection belongs to the capture thread.
    if (!source_)
        source_ = PointerSource::create();
    return *source_;
}

bool MouseCursorManager::pointerPosition(QPoint* position)
{
    PointerSource::Sample sample;
    // On failure *position is not written, so callers must test the result first.
    if (!source().query(&sample))
        return false;
    *position = sample.position;
    return true;
}

void MouseCursorManager::drawCursor(QImage& image, QPoint position, QScreen* screen)
{
    PointerSource::Cursor current;
    if (!source().cursor(&current))
        return;
    // A new serial creates an entry with lastUpdateMs at -1, which forces the first fill below.
    Entry& entry = cache_[current.serial];
    const qint64 now = clock_.elapsed();
    if (entry.lastUpdateMs < 0 || now - entry.lastUpdateMs > refreshMs) {
        entry.hotspot = current.hotspot;
        entry.colorImage = current.image;
        entry.maskImage = QImage();
        entry.lastUpdateMs = now;
    }
    // 96 dpi counts as unscaled, so a 144 dpi screen draws the cursor at 1.5 times its size.
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    paintCursor(image, position, scale, entry);
}

void MouseCursorManager::paintCursor(QImage& image, QPoint position, double scale, const Entry& entry)
{
    // The hot spot is scaled like the picture: at scale 1.5 a hot spot of (4, 4) and a position of
    // (100, 100) put the corner at (94, 94).
    const QPoint corner(position.x() - static_cast<int>(std::lround(entry.hotspot.x() * scale)),
        position.y() - static_cast<int>(std::lround(entry.hotspot.y() * scale)));
    auto scaled = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    QPainter painter(&image);
    if (!entry.colorImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size(scaled(entry.colorImage.width()), scaled(entry.colorImage.height()));
        painter.drawImage(QRect(corner, size), entry.colorImage);
    } else if (!entry.maskImage.isNull()) {
        // Raster operations on exact mask bits: smoothing would blend them into grey.
        const int w = entry.maskImage.width();
        // Both masks share one picture, so a 32x64 mask holds two halves of 32x32.
        const int h = entry.maskImage.height() / 2;
        const QRect target(corner, QSize(scaled(w), scaled(h)));
        // AND must come first: its black bits clear the pixels and its white bits keep them. The
        // XOR half then sets cleared pixels or inverts kept ones.
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter.drawImage(target, entry.maskImage, QRect(0, 0, w, h));
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(target, entry.maskImage, QRect(0, h, w, h));
    }
}

UserInputMouseState queryMouseState(PointerSource& source)
{
    UserInputMouseState state;
    PointerSource::Sample sample;
    // When the query fails, the state is returned with its defaults.
    if (source.query(&sample)) {
        state.position = sample.position;
        state.left = sample.left;
        state.right = sample.right;
        state.other = sample.middle;
    }
    return state;
}
