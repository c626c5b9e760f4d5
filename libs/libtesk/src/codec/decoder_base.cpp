/*
 * Passes encoded frames from the feeding thread to decodeFrame on the decoder's thread and keeps
 * the newest picture until it is taken. queueFrameData asks for a turn when the queue becomes
 * non-empty; processNextDataFrame decodes one frame per turn and asks again while frames remain.
 * It needs room in the budget before it takes a frame, and without room the timer asks for the
 * next turn. Waiting bytes are also counted in the budget's memory share, so the queue and that
 * share must change together.
 */
#include "codec/decoder_base.h"

#include "codec/decoder_turns.h"

#include "flog/flog.h"

#include <algorithm>

DecoderBase::DecoderBase(QObject* parent)
    : QObject(parent)
    , budgetTimer_(new QTimer(this))
{
    // Both travel between the main and the decoder thread in queued signals.
    qRegisterMetaType<QVideoFrame>();
    VideoFrameData::registerType();
    // Queued, so that a request from the feeding thread returns at once and the frame is decoded
    // on the decoder's own thread.
    connect(this, &DecoderBase::queueDataProcessing, this, &DecoderBase::processNextDataFrame, Qt::QueuedConnection);
    pictureBuffers_->setMemoryShare(budget_->memory());
    budgetTimer_->setSingleShot(true);
    connect(budgetTimer_, &QTimer::timeout, this, [this] {
        if (turns_)
            requestTurn();
        else
            processNextDataFrame();
    });
}

DecoderBase::~DecoderBase()
{
    // Leaves the slot first, so that no later turn picks a decoder that is gone.
    if (DecoderTurns* turns = turns_)
        turns->leave(this);
    budget_->memory()->remove(queuedBytes_);
}

void DecoderBase::setDecodeBudget(std::shared_ptr<DecodeBudget> budget)
{
    QMutexLocker lock(&mutex_);
    // The waiting bytes move from the old share to the new one, because dropQueued later takes
    // them out of whichever budget is set then.
    budget_->memory()->remove(queuedBytes_);
    budget_ = std::move(budget);
    budget_->memory()->add(queuedBytes_);
    pictureBuffers_->setMemoryShare(budget_->memory());
}

void DecoderBase::dropQueued(std::deque<VideoFrameData>::iterator from, std::deque<VideoFrameData>::iterator to)
{
    qint64 bytes = 0;
    for (auto it = from; it != to; ++it)
        bytes += it->data.size();
    queuedBytes_ -= bytes;
    budget_->memory()->remove(bytes);
    queue_.erase(from, to);
}

int DecoderBase::feedAhead() const
{
    // Over the memory bound the dearest streams come first to wait.
    return budget_->memory()->overPart() ? 1 : feedAheadFrames;
}

void DecoderBase::requestTurn()
{
    if (DecoderTurns* turns = turns_)
        turns->wake(this);
    else
        emit queueDataProcessing();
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
    // The swap leaves an invalid picture behind, which tells processNextDataFrame that the next
    // picture needs a notification.
    std::swap(picture, picture_);
    return picture;
}

void DecoderBase::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled) {
        QMutexLocker lock(&mutex_);
        dropQueued(queue_.begin(), queue_.end());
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
        queuedBytes_ += data.data.size();
        budget_->memory()->add(data.data.size());
        if (static_cast<int>(queue_.size()) > maxQueueLength) {
            // base() points one past the keyframe found, hence the - 1. With 31 frames and the
            // newest keyframe at index 20, 20 frames go and 11 stay; with the only keyframe at
            // index 0, all 31 go.
            const auto newestKey
                = std::find_if(queue_.rbegin(), queue_.rend(), [](const VideoFrameData& f) { return f.keyframe; });
            // A keyframe at the front would not shrink the queue: drop it too.
            if (newestKey != queue_.rend() && newestKey.base() - 1 != queue_.begin()) {
                const auto keep = newestKey.base() - 1;
                dropped = static_cast<int>(keep - queue_.begin());
                dropQueued(queue_.begin(), keep);
            } else {
                dropped = static_cast<int>(queue_.size());
                dropQueued(queue_.begin(), queue_.end());
                waitingForKeyframe_ = true;
            }
        }
        // Later frames need no request, since processNextDataFrame asks again while any wait. The
        // size is also one when an overflow kept just the new keyframe; the extra request does no
        // harm, as a pass over an empty queue decodes nothing.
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
        requestTurn();
}

bool DecoderBase::askToWait()
{
    QMutexLocker lock(&mutex_);
    if (static_cast<int>(queue_.size()) < feedAhead() && !budgetSpent_)
        return false;
    // Set under the same lock as the check, so that a frame decoded in between cannot miss the
    // waiting feeder.
    feederWaiting_ = true;
    return true;
}

void DecoderBase::processNextDataFrame()
{
    if (!enabled_)
        return;
    // Checked before a frame is taken, so that the frame stays at the front of the queue during
    // the wait.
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
            data = queue_.front();
            dropQueued(queue_.begin(), queue_.begin() + 1);
            haveFrame = true;
        }
        // At a limit of 8 the feeder goes on once 4 or fewer frames are left; at a limit of 1,
        // once none is. An empty queue passes too, which frees a feeder that was held for the
        // budget alone.
        feederMayGoOn = feederWaiting_ && static_cast<int>(queue_.size()) <= feedAhead() / 2;
        if (feederMayGoOn)
            feederWaiting_ = false;
    }
    // Emitted without the lock: a directly connected slot may call askToWait or queueFrameData,
    // which take it.
    if (feederMayGoOn)
        emit readyForMore();
    if (!haveFrame) {
        // Caught up: the next time the budget runs out is news again.
        budgetRecordDue_ = true;
        return;
    }
    const auto cpuBefore = cpuClock_();
    const QVideoFrame picture = decodeFrame(data);
    const auto cpu = cpuClock_() - cpuBefore;
    // The cost is known only afterwards, so one frame may overshoot the budget. At a level of 4.9
    // of 5 seconds, a frame of 0.3 is still decoded, and the next waits about 200 ms.
    budget_->charge(cpu);
    budget_->countDecoded();
    if (DecoderTurns* turns = turns_)
        turns->charge(this, cpu);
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
        requestTurn();
}

void DecoderBase::waitForBudget()
{
    {
        QMutexLocker lock(&mutex_);
        // Makes askToWait hold the feeder even while the queue is empty, until a pass finds room
        // again.
        budgetSpent_ = true;
    }
    // Further turns may arrive during a wait; they must neither restart the timer nor count as
    // another wait.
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
    // Stays false until the queue has run empty, so a stream that is constantly behind is reported
    // once and not at every wait.
    budgetRecordDue_ = false;
}
