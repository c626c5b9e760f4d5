#pragma once

#include "capture/camera_source.h"
#include "capture/pattern_camera.h"

#include "../support/log_capture.h"
#include "recording_surface.h"

#include <QVideoFrame>

#include <atomic>
#include <memory>
#include <string>

// The pattern camera with failures on cue: opening fails the first
// failOpens times, and reading fails once at frame failReadAt.
class ScriptedCamera : public PatternCamera {
public:
    struct Script {
        std::atomic<int> failOpens { 0 };
        std::atomic<int> failReadAt { -1 };
        std::atomic<int> opens { 0 };
        std::atomic<int> reads { 0 };
    };

    ScriptedCamera(QSize size, std::shared_ptr<Script> script)
        : PatternCamera(size)
        , script_(std::move(script))
    {
    }
    bool open() override
    {
        ++script_->opens;
        if (script_->failOpens > 0) {
            --script_->failOpens;
            return false;
        }
        return PatternCamera::open();
    }
    bool read(CameraPicture& picture) override
    {
        if (script_->reads++ == script_->failReadAt)
            return false;
        return PatternCamera::read(picture);
    }

private:
    std::shared_ptr<Script> script_;
};

// Mean of a plane's values over a rectangle of a YUV420P frame, in that plane's pixels.
inline double planeMean(const QVideoFrame& frame, int plane, const QRect& rect)
{
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return -1;
    const int w = copy.width();
    const int h = copy.height();
    const uchar* base = copy.bits();
    int stride = w;
    if (plane > 0) {
        base += w * h + (plane - 1) * (w / 2) * (h / 2);
        stride = w / 2;
    }
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            sum += base[y * stride + x];
    copy.unmap();
    return sum / (rect.width() * rect.height());
}
