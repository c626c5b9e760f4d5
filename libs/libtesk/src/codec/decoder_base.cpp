#include "codec/decoder_base.h"

#include "flog/flog.h"

#include <algorithm>

DecoderBase::DecoderBase(QObject* parent)
    : QObject(parent)
    , budgetTimer_(new QTimer(this))
{
    // Both travel between the main and the decoder thread in queued signals.
    qRegisterMetaType<QVideoFrame>();
    VideoFrameData::registerType();
    connect(this, &DecoderBase::queueDataProcessing, this, &DecoderBase::processNextDataFrame, Qt::QueuedConnection);
    budgetTimer_->setSingleShot(true);
    connect(budgetTimer_, &QTimer::timeout, this, &DecoderBase::processNextDataFrame);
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

bool DecoderBase::askToWait()
{
    QMutexLocker lock(&mutex_);
    if (static_cast<int>(queue_.size()) < feedAheadFrames && !budgetSpent_)
        return false;
    feederWaiting_ = true;
    return true;
}

void DecoderBase::processNextDataFrame()
{
    if (!enabled_)
        return;
    if (!budget_->hasRoom()) {
        waitForBudget();
        return;
    }
    VideoFrameData data;
    bool haveFrame = false;
    bool feederMayGoOn = false;
    {
        QMutexLocker lock(&mutex_);
        budgetSpent_ = false;
        if (!queue_.empty()) {
            data = std::move(queue_.front());
            queue_.pop_front();
            haveFrame = true;
        }
        feederMayGoOn = feederWaiting_ && static_cast<int>(queue_.size()) <= feedAheadFrames / 2;
        if (feederMayGoOn)
            feederWaiting_ = false;
    }
    if (feederMayGoOn)
        emit readyForMore();
    if (!haveFrame) {
        // Caught up: the next time the budget runs out is news again.
        budgetRecordDue_ = true;
        return;
    }
    const auto cpuBefore = cpuClock_();
    const QVideoFrame picture = decodeFrame(data);
    budget_->charge(cpuClock_() - cpuBefore);
    budget_->countDecoded();
    if (picture.isValid()) {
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

void DecoderBase::waitForBudget()
{
    {
        QMutexLocker lock(&mutex_);
        budgetSpent_ = true;
    }
    if (budgetTimer_->isActive())
        return;
    budget_->countWait();
    budgetTimer_->start(static_cast<int>(budget_->untilRoom().count()));
    int recordsDropped = 0;
    if (budgetRecordDue_ && admitRecord(recordsDropped))
        FLOG_WARNING << "stream takes more than its share of the processor to decode, decoding it slower"
                     << flog::make_field("obj", static_cast<const QObject*>(this))
                     << flog::make_field("cores", budget_->cores())
                     << flog::make_field("waitMs", budgetTimer_->interval())
                     << flog::make_field("recordsDropped", recordsDropped);
    budgetRecordDue_ = false;
}
