#pragma once

#include "types/video_frame_data.h"

#include <QObject>
#include <QVideoFrame>

#include <atomic>
#include <deque>

// Base of the encoders. Lives on its own "EncodingThread"; everything but
// setProcessing runs there. Keeps at most maxQueueLength raw frames waiting
// and drops the oldest beyond that, so that under load the encoder works on
// the newest pictures and latency stays bounded.
class EncoderBase : public QObject {
    Q_OBJECT

public:
    EncoderBase(QObject* parent, int maxQueueLength);

    bool isProcessing() const { return processing_; }
    int queueLength() const { return static_cast<int>(queue_.size()); }

signals:
    void outVideoFrameData(const VideoFrameData& data);
    void processNextFrame();

public slots:
    // Returns an empty value when nothing was produced or encoding failed;
    // implementations catch and log their own failures.
    virtual VideoFrameData encodeFrame(const QVideoFrame& frame) = 0;
    virtual void setBitratePerFrame(int bitratePerFrame) = 0;
    void queueFrame(const QVideoFrame& frame);
    // The one call from another thread: the surface stops intake just before
    // it schedules the encoder's deletion.
    void setProcessing(bool newProcessing);

private slots:
    void processMore();

private:
    std::atomic<bool> processing_ { true };
    const int maxQueueLength_;
    std::deque<QVideoFrame> queue_;
};
