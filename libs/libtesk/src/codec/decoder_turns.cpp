/*
 * Shares one thread among its decoders by CPU time: each turn goes to the waiting decoder with the
 * least use charged to it, for one frame. wake marks a decoder as waiting and posts a turn,
 * runTurn picks one and lets it decode, and the decoder charges its time and wakes itself again if
 * it has more. The mutex guards all of this and is released while a frame is decoded.
 */
#include "codec/decoder_turns.h"

#include "codec/decoder_base.h"

#include <cmath>

DecoderTurns::~DecoderTurns()
{
    // Only when the slot's thread ends with decoders left on it (the manager
    // went without waiting for them): they go on without turns.
    for (auto& entry : entries_)
        entry.first->setTurns(nullptr);
}

void DecoderTurns::join(DecoderBase* decoder)
{
    QMutexLocker lock(&mutex_);
    // Starting at zero, a newcomer would win every turn until it had used as much as the others.
    entries_[decoder].used = virtualNow_;
}

void DecoderTurns::leave(DecoderBase* decoder)
{
    QMutexLocker lock(&mutex_);
    entries_.erase(decoder);
}

void DecoderTurns::wake(DecoderBase* decoder)
{
    QMutexLocker lock(&mutex_);
    const auto it = entries_.find(decoder);
    if (it == entries_.end() || it->second.waiting)
        return;
    it->second.waiting = true;
    it->second.wokeAt = ++wakes_;
    // Limits what an idle decoder can save up: with virtualNow_ at 10 seconds, one that stopped at
    // 3 resumes at 10 less the credit, while one at 12 stays at 12.
    it->second.used = std::max(it->second.used, virtualNow_ - wakeCreditSeconds);
    postTurn();
}

void DecoderTurns::charge(DecoderBase* decoder, std::chrono::nanoseconds cpu)
{
    const double seconds = std::max(0.0, double(cpu.count()) / 1e9);
    const auto now = std::chrono::steady_clock::now();
    QMutexLocker lock(&mutex_);
    const auto it = entries_.find(decoder);
    if (it != entries_.end())
        it->second.used += seconds;
    const double elapsed = std::chrono::duration<double>(now - recentAt_).count();
    recentLoad_ = recentLoad_ * std::exp(-elapsed / loadSeconds) + seconds;
    recentAt_ = now;
}

double DecoderTurns::load() const
{
    const auto now = std::chrono::steady_clock::now();
    QMutexLocker lock(&mutex_);
    const double elapsed = std::chrono::duration<double>(now - recentAt_).count();
    // Under a steady use of u processors the decaying sum settles near u * loadSeconds, so the
    // division gives back u.
    return recentLoad_ * std::exp(-elapsed / loadSeconds) / loadSeconds;
}

bool DecoderTurns::runTurn()
{
    DecoderBase* next = nullptr;
    {
        QMutexLocker lock(&mutex_);
        turnPosted_ = false;
        const Entry* least = nullptr;
        for (auto& entry : entries_) {
            // On equal use, the one that has waited longest.
            if (entry.second.waiting
                && (!least || entry.second.used < least->used
                    || (entry.second.used == least->used && entry.second.wokeAt < least->wokeAt))) {
                least = &entry.second;
                next = entry.first;
            }
        }
        if (!next)
            return false;
        // Cleared before decoding, or the decoder's own wake for its next frame would be ignored.
        entries_[next].waiting = false;
        virtualNow_ = least->used;
    }
    // It wakes itself again when more of its frames wait.
    next->processNextDataFrame();
    // Decoders that woke while a turn was already posted posted none of their own, so the next
    // turn is posted for them here.
    QMutexLocker lock(&mutex_);
    for (const auto& entry : entries_)
        if (entry.second.waiting) {
            postTurn();
            break;
        }
    return true;
}

void DecoderTurns::postTurn()
{
    // Called with mutex_ held. At most one turn is queued at a time, which lets the thread's other
    // events run between frames.
    if (turnPosted_)
        return;
    turnPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { runTurn(); }, Qt::QueuedConnection);
}
