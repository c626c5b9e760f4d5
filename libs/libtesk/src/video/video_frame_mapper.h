#pragma once

#include <QAbstractVideoBuffer>
#include <QVideoFrame>

// Maps a video frame for one scope and unmaps it again, so that no early
// return or exception leaves a frame mapped. Throws flog::exception
// "failed to map QVideoFrame" when the frame cannot be mapped.
class VideoFrameMapper {
public:
    VideoFrameMapper(QAbstractVideoBuffer::MapMode mode, QVideoFrame& frame);
    ~VideoFrameMapper();

    VideoFrameMapper(const VideoFrameMapper&) = delete;
    VideoFrameMapper& operator=(const VideoFrameMapper&) = delete;

    static VideoFrameMapper readOnly(QVideoFrame& frame) { return { QAbstractVideoBuffer::ReadOnly, frame }; }
    static VideoFrameMapper writeOnly(QVideoFrame& frame) { return { QAbstractVideoBuffer::WriteOnly, frame }; }

    uchar* bits() const { return frame_.bits(); }

private:
    QVideoFrame& frame_;
};
