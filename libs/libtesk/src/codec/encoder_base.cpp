/*
 * Feeds queued frames to encodeFrame one at a time: each queued processNextFrame signal encodes
 * one frame and then asks for the next, so other events on the thread get their turn in between.
 */
#include "codec/encoder_base.h"

EncoderBase::EncoderBase(QObject* parent, int maxQueueLength)
    : QObject(parent)
    , maxQueueLength_(maxQueueLength)
{
    // Both travel between the main and the encoding thread in queued signals.
    qRegisterMetaType<QVideoFrame>();
    VideoFrameData::registerType();
    connect(this, &EncoderBase::processNextFrame, this, &EncoderBase::processMore, Qt::QueuedConnection);
}

void EncoderBase::queueFrame(const QVideoFrame& frame)
{
    if (!processing_)
        return;
    const bool wasEmpty = queue_.empty();
    queue_.push_back(frame);
    while (maxQueueLength_ > 0 && static_cast<int>(queue_.size()) > maxQueueLength_)
        queue_.pop_front();
    // A queue that already held frames has a signal on its way; a second one here would start
    // another chain beside it.
    if (wasEmpty)
        emit processNextFrame();
}

void EncoderBase::setProcessing(bool newProcessing)
{
    processing_ = newProcessing;
}

void EncoderBase::processMore()
{
    if (!processing_) {
        queue_.clear();
        return;
    }
    if (queue_.empty())
        return;
    const QVideoFrame frame = queue_.front();
    queue_.pop_front();
    const VideoFrameData data = encodeFrame(frame);
    if (!data.data.isEmpty())
        emit outVideoFrameData(data);
    if (!queue_.empty())
        emit processNextFrame();
}
