#include "codec/decoder_base.h"

#include "flog/flog.h"

#include <algorithm>

DecoderBase::DecoderBase(QObject* parent)
    : QObject(parent)
{
    // Both travel between the main and the decoder thread in queued signals.
    qRegisterMetaType<QVideoFrame>();
    VideoFrameData::registerType();
    connect(this, &DecoderBase::queueDataProcessing, this, &DecoderBase::processNextDataFrame, Qt::QueuedConnection);
}

int DecoderBase::queueLength() const
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(queue_.size());
}

QVideoFrame DecoderBase::takePicture()
{
    QMutexLocker lock(&mutex_);
    QVideoFrame picture;
    std::swap(picture, picture_);
    return picture;
}

void DecoderBase::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled) {
        QMutexLocker lock(&mutex_);
        queue_.clear();
        picture_ = QVideoFrame();
    }
}

void DecoderBase::queueFrameData(const VideoFrameData& data)
{
    if (!enabled_)
        return;
    int dropped = 0;
    bool becameNonEmpty = false;
    {
        QMutexLocker lock(&mutex_);
        if (waitingForKeyframe_) {
            if (!data.keyframe)
                return;
            waitingForKeyframe_ = false;
        }
        queue_.push_back(data);
        if (static_cast<int>(queue_.size()) > maxQueueLength) {
            const auto newestKey
                = std::find_if(queue_.rbegin(), queue_.rend(), [](const VideoFrameData& f) { return f.keyframe; });
            // A keyframe at the front would not shrink the queue: drop it too.
            if (newestKey != queue_.rend() && newestKey.base() - 1 != queue_.begin()) {
                const auto keep = newestKey.base() - 1;
                dropped = static_cast<int>(keep - queue_.begin());
                queue_.erase(queue_.begin(), keep);
            } else {
                dropped = static_cast<int>(queue_.size());
                queue_.clear();
                waitingForKeyframe_ = true;
            }
        }
        becameNonEmpty = queue_.size() == 1;
    }
    // One record per overflow, which a peer can repeat every 30 frames.
    int recordsDropped = 0;
    if (dropped > 0 && admitRecord(recordsDropped))
        FLOG_WARNING << "decoder queue overflow, dropping frames up to the next keyframe"
                     << flog::make_field("obj", static_cast<const QObject*>(this))
                     << flog::make_field("dropped", dropped) << flog::make_field("maxQueueLength", maxQueueLength)
                     << flog::make_field("recordsDropped", recordsDropped);
    if (becameNonEmpty)
        emit queueDataProcessing();
}

void DecoderBase::processNextDataFrame()
{
    VideoFrameData data;
    {
        QMutexLocker lock(&mutex_);
        if (queue_.empty())
            return;
        data = queue_.front();
        queue_.pop_front();
    }
    if (!enabled_)
        return;
    const QVideoFrame picture = withinBudget(data) ? decodeFrame(data) : QVideoFrame();
    if (picture.isValid()) {
        // A frame may say it is smaller than the picture it makes.
        budget_->charge(DecodeBudget::costOf(picture.size()) - DecodeBudget::costOf(data.resolvedFrameSize()));
        bool wasWaiting = false;
        {
            QMutexLocker lock(&mutex_);
            wasWaiting = picture_.isValid();
            picture_ = picture;
        }
        if (wasWaiting)
            ++droppedPictures_;
        else
            emit videoFrameDecoded();
    }
    if (queueLength() > 0)
        emit queueDataProcessing();
}

bool DecoderBase::withinBudget(const VideoFrameData& data)
{
    if (skippingToKeyframe_ && !data.keyframe) {
        budget_->countDropped();
        return false;
    }
    if (budget_->admit(data.resolvedFrameSize())) {
        skippingToKeyframe_ = false;
        return true;
    }
    int recordsDropped = 0;
    if (!skippingToKeyframe_ && admitRecord(recordsDropped))
        FLOG_WARNING << "stream brings more than can be shown, dropping frames up to the next keyframe"
                     << flog::make_field("obj", static_cast<const QObject*>(this)) << flog::make_field("frame", data)
                     << flog::make_field("recordsDropped", recordsDropped);
    skippingToKeyframe_ = true;
    return false;
}
