#pragma once

#include <QAbstractVideoSurface>
#include <QDebug>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

// Stands in for a participant's decoder where a live relay stream is more than
// a test needs: presents one I420 picture, its left half red and its right
// half blue, to every surface the views hand in, as a VideoDecoder does.
// `live` presents it as soon as a surface comes; otherwise the test calls
// present(). stop() is a stream that stalled: the surfaces stop and the size
// is gone until the next present().
class PatternSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(bool live MEMBER live_)

public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    using QObject::QObject;

    // Written only, as a decoder's.
    QAbstractVideoSurface* videoSurface() const { return nullptr; }
    QSize frameSize() const { return stopped_ ? QSize(-1, -1) : QSize(kWidth, kHeight); }

    void setVideoSurface(QAbstractVideoSurface* surface)
    {
        if (!surface || surfaces_.contains(surface))
            return;
        surfaces_ << surface;
        if (stopped_)
            return;
        start(surface);
        if (live_)
            present();
    }

    Q_INVOKABLE void present()
    {
        if (stopped_) {
            stopped_ = false;
            emit frameSizeChanged();
        }
        const int ySize = kWidth * kHeight;
        const int cSize = ySize / 4;
        QVideoFrame frame(ySize + 2 * cSize, frameSize(), kWidth, QVideoFrame::Format_YUV420P);
        frame.map(QAbstractVideoBuffer::WriteOnly);
        uchar* y = frame.bits();
        uchar* u = y + ySize;
        uchar* v = u + cSize;
        // BT.601 studio range: red (81, 90, 240), blue (41, 240, 110).
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col)
                y[row * kWidth + col] = col < kWidth / 2 ? 81 : 41;
        for (int row = 0; row < kHeight / 2; ++row)
            for (int col = 0; col < kWidth / 2; ++col) {
                const bool left = col < kWidth / 4;
                u[row * kWidth / 2 + col] = left ? 90 : 240;
                v[row * kWidth / 2 + col] = left ? 240 : 110;
            }
        frame.unmap();
        for (QAbstractVideoSurface* surface : surfaces()) {
            start(surface);
            if (surface->isActive())
                surface->present(frame);
        }
    }

    Q_INVOKABLE void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        emit frameSizeChanged();
        for (QAbstractVideoSurface* surface : surfaces())
            if (surface->isActive())
                surface->stop();
    }

signals:
    void frameSizeChanged();

private:
    QList<QAbstractVideoSurface*> surfaces() const
    {
        QList<QAbstractVideoSurface*> out;
        for (const auto& s : surfaces_)
            if (s)
                out << s;
        return out;
    }

    void start(QAbstractVideoSurface* surface)
    {
        if (surface->isActive())
            return;
        QVideoSurfaceFormat format(frameSize(), QVideoFrame::Format_YUV420P);
        if (!surface->start(format))
            qWarning() << "pattern: surface refused I420" << surface->error();
    }

    QList<QPointer<QAbstractVideoSurface>> surfaces_;
    bool live_ = true;
    bool stopped_ = false;
};
