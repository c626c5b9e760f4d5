#pragma once

#include <QAbstractPlanarVideoBuffer>
#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QVideoFrame>

// An I420 picture of an odd height, as a VideoOutput can draw it: one row
// more, the last row repeated. Qt's video node for VideoOutput gives the
// chroma planes height / 2 rows, rounded down, and spreads them over the whole
// picture: a picture of one row got no chroma at all (red drawn green), one of
// three rows got only its top row's chroma. With an even height the planes are
// whole; the surface's viewport keeps the added row out of sight. The chroma
// planes are the picture's own; the luma plane, which needs the added row
// behind it, is copied only when the frame is mapped (by the renderer, when
// it draws the picture). Read-only.
class EvenPictureBuffer : public QAbstractPlanarVideoBuffer {
public:
    // The picture itself when its height is even (or it is not I420), else a
    // frame of this buffer over it.
    static QVideoFrame evenFrame(const QVideoFrame& picture);
    // The size of what evenFrame makes of a picture of this size.
    static QSize evenSize(QSize size) { return QSize(size.width(), size.height() + (size.height() & 1)); }
    // The part of an even frame that is the picture.
    static QRect viewport(QSize size) { return QRect(QPoint(0, 0), size); }

    explicit EvenPictureBuffer(const QVideoFrame& picture);

    MapMode mapMode() const override { return mode_; }
    int map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4]) override;
    void unmap() override;

private:
    QVideoFrame picture_;
    QByteArray luma_;
    MapMode mode_ = NotMapped;
};
