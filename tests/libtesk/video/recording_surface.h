#pragma once

#include <QAbstractVideoSurface>
#include <QStringList>
#include <QVideoSurfaceFormat>

// Keeps what a surface (a VideoOutput's, an encoder's) is asked to do and the frames it is shown.
class RecordingSurface : public QAbstractVideoSurface {
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return { QVideoFrame::Format_YUV420P };
    }
    bool start(const QVideoSurfaceFormat& format) override
    {
        events << QStringLiteral("start %1x%2").arg(format.frameWidth()).arg(format.frameHeight());
        if (failStarts > 0) {
            --failStarts;
            return false;
        }
        return QAbstractVideoSurface::start(format);
    }
    void stop() override
    {
        if (isActive())
            events << QStringLiteral("stop");
        QAbstractVideoSurface::stop();
    }
    bool present(const QVideoFrame& frame) override
    {
        events << QStringLiteral("present %1x%2").arg(frame.width()).arg(frame.height());
        frames << frame;
        ++presented;
        return true;
    }
    QStringList events;
    QList<QVideoFrame> frames;
    int presented = 0;
    int failStarts = 0; // start() refuses this many times
};
