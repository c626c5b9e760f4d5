/*
 * Holds each stream's picture briefly so that pictures of several streams go out in one batch.
 * submit measures the stream's pace, queues the picture with a due time and arms one timer for the
 * earliest. When that timer fires, or a stream's next picture comes first, the whole queue is
 * presented. Arrivals and due times are both read from nowMs, so they stay comparable only while
 * the clock is the same.
 */
#include "video/picture_pacer.h"

#include <algorithm>

PicturePacer* PicturePacer::instance_ = nullptr;

PicturePacer::PicturePacer(QObject* parent)
    : PicturePacer(Timings(), parent)
{
}

PicturePacer::PicturePacer(Timings timings, QObject* parent)
    : QObject(parent)
    , timings_(timings)
{
    clock_.start();
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &PicturePacer::dueTimeout);
    // The first pacer made becomes the shared instance; a later one leaves it in place.
    if (!instance_)
        instance_ = this;
}

PicturePacer::~PicturePacer()
{
    if (instance_ == this)
        instance_ = nullptr;
}

void PicturePacer::setGathering(bool gathering)
{
    if (gathering == gathering_)
        return;
    gathering_ = gathering;
    if (!gathering_) {
        presentWaiting();
        // Forgotten paces keep the time spent not gathering from being measured as a gap later.
        paces_.clear();
    }
}

void PicturePacer::setClock(std::function<qint64()> nowMs)
{
    nowMs_ = std::move(nowMs);
}

qint64 PicturePacer::nowMs() const
{
    return nowMs_ ? nowMs_() : clock_.elapsed();
}

void PicturePacer::submit(const void* stream, std::function<void()> present)
{
    if (!gathering_) {
        present();
        emit presented(1);
        return;
    }
    const qint64 now = nowMs();
    Pace& pace = paces_[stream];
    // With an interval of 50 ms, a gap of 100 ms moves it only to 60.
    if (pace.lastArrivalMs >= 0) {
        const qint64 gap = now - pace.lastArrivalMs;
        // Smoothed over about five pictures: one late picture must not halve
        // every other stream's wait.
        if (gap < timings_.pauseMs)
            pace.intervalMs = pace.intervalMs > 0 ? 0.8 * pace.intervalMs + 0.2 * static_cast<double>(gap)
                                                  : static_cast<double>(gap);
    }
    pace.lastArrivalMs = now;

    const auto sameStream = [stream](const Waiting& w) { return w.stream == stream; };
    if (std::any_of(waiting_.begin(), waiting_.end(), sameStream))
        presentWaiting();
    // An interval of 40 ms with the default timings gives a hold of 20 ms; an unknown pace gives
    // 0, which presents at once and takes the rest of the queue along.
    const qint64 holdMs
        = static_cast<qint64>(std::min(pace.intervalMs * timings_.holdShare, static_cast<double>(timings_.maxHoldMs)));
    waiting_.push_back({ stream, std::move(present), now + holdMs });
    if (holdMs <= 0) {
        presentWaiting();
        return;
    }
    scheduleDue();
}

void PicturePacer::withdraw(const void* stream)
{
    paces_.remove(stream);
    const auto end
        = std::remove_if(waiting_.begin(), waiting_.end(), [stream](const Waiting& w) { return w.stream == stream; });
    if (end == waiting_.end())
        return;
    waiting_.erase(end, waiting_.end());
    // The dropped picture may have been the earliest, so the timer is set again or stopped.
    scheduleDue();
}

void PicturePacer::dueTimeout()
{
    // The real clock never lags its timer; a clock a test holds may.
    const auto earliest = std::min_element(
        waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) { return a.dueMs < b.dueMs; });
    if (earliest != waiting_.end() && earliest->dueMs > nowMs()) {
        scheduleDue();
        return;
    }
    presentWaiting();
}

void PicturePacer::presentWaiting()
{
    // Stopped before the callbacks run, so that a picture submitted by one of them can arm the
    // timer for itself.
    dueTimer_.stop();
    if (waiting_.empty())
        return;
    // Taken first: a view that presents may hand in a picture of its own.
    std::vector<Waiting> batch;
    batch.swap(waiting_);
    for (Waiting& w : batch)
        w.present();
    emit presented(static_cast<int>(batch.size()));
}

void PicturePacer::scheduleDue()
{
    if (waiting_.empty()) {
        dueTimer_.stop();
        return;
    }
    const auto earliest = std::min_element(
        waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) { return a.dueMs < b.dueMs; });
    // An overdue picture would give a negative wait; 0 makes the timer fire as soon as the event
    // loop runs.
    dueTimer_.start(static_cast<int>(std::max<qint64>(0, earliest->dueMs - nowMs())));
}
