#pragma once

#include "codec/cpu_budget.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <limits>
#include <set>

// The rules by which a relay stream reads its socket, apart from the socket:
// who holds the reading and for how long a hold may keep the relay waiting,
// what share of the main thread reading may take, when the relay counts as
// silent, and which pongs still measure the path. The stream asks and acts;
// nothing here waits or reads. Main thread, as its stream.
//
// A consumer that takes no more frames for now holds the reading: nothing is
// dispatched and the relay's bytes wait in TCP. But everything the relay
// sends waits behind those frames, its pings too, and a relay may end a
// client that does not answer them. So a hold keeps the relay waiting for
// `holdMs` at most; past that the stream reads on and drops the frames it
// reads, and once the hold ends it goes on from the next keyframe, as every
// frame after a dropped one needs it. A consumer that far behind shows a
// picture older than a live meeting can use.
class StreamReadControl {
public:
    struct Limits {
        // Silence of the relay that means a dead path, while Live. We ping
        // every 300 ms and the relay answers each ping, so a working path is
        // never quiet for long; what a relay holds through a stall of the
        // network (10 s of it) reaches us at once when it comes back, and the
        // limit leaves the relay five seconds more to resume than the longest
        // stall we ride out. A stall past it costs the backlog: the redialled
        // stream starts at the sender's next keyframe.
        int silenceMs = 15000;
        // How long a hold may keep the relay waiting. A relay that ends
        // clients which stop answering its pings would do so on a limit like
        // our silence limit: a hold ends well inside it, with time left to
        // read what waited behind the held frames.
        int holdMs = 5000;
    };
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    StreamReadControl(double readCores, double readWindowSeconds, Clock clock = {}, CpuBudget::clock_fn cpuClock = {});

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // A consumer's hold; holding twice is holding once.
    void hold(const void* holder);
    // True when that was the last hold of any kind: reading may go on.
    bool release(const void* holder);
    bool isHeld() const { return !holders_.empty() || budgetSpent_; }
    bool isHeldByConsumers() const { return !holders_.empty(); }
    // The consumers' hold has kept the relay waiting for too long.
    bool isOverdue() const;
    // Until the consumers' hold is overdue; 0 when it is, -1 when nobody holds.
    qint64 untilOverdueMs() const;
    // Whether the relay's bytes may be taken and its messages dispatched now.
    bool mayRead() const { return !budgetSpent_ && (holders_.empty() || isOverdue()); }

    // A frame read while reading may go on: true to pass it on, false to drop
    // it (read past an overdue hold, or after such a one up to a keyframe).
    bool passFrame(bool keyframe);
    int framesDropped() const { return framesDropped_; }

    // A new connection: the old one's holds go with it, so that the relay's
    // answer to the new request is read at once (a consumer that still wants
    // to wait holds again), and its silence counts from now. The read share
    // stays spent: a relay must not earn a fresh one by being redialled.
    void connectionStarted();

    // The relay's bytes were taken from the socket, or a message of it dispatched.
    void heard();
    // The relay has sent nothing for longer than the limit. Bytes it sent that
    // still wait to be read, held or not, are no silence.
    bool isSilent(bool bytesWaiting) const;
    qint64 silentForMs() const;

    // A ping of ours left with `stamp`. A pong counts towards the latency and
    // the quality only when no hold was on between its ping and its reading:
    // one that waited behind held frames measures our consumer, not the path.
    void pingSent(qint64 stamp);
    bool isPongFresh(qint64 stamp) const;

    // Main-thread CPU time spent on reading. After a charge, 0 while there is
    // room; else how long reading waits, and it is held until budgetRefilled.
    void charge(std::chrono::nanoseconds cpu);
    int budgetWaitMs();
    // True when that ended the last hold of any kind.
    bool budgetRefilled();
    const CpuBudget& budget() const { return budget_; }

private:
    qint64 now() const { return clock_(); }
    void holdBegins();
    void holdEnds();

    Clock clock_;
    Limits limits_;
    CpuBudget budget_;
    std::set<const void*> holders_;
    bool budgetSpent_ = false;
    qint64 heldSince_ = 0;
    qint64 lastHeard_ = 0;
    bool skipping_ = false;
    int framesDropped_ = 0;
    // Pongs of pings from this stamp on are fresh; kNone while a hold is on
    // or no ping has left since the last one ended.
    static constexpr qint64 kNone = std::numeric_limits<qint64>::max();
    qint64 freshFrom_ = std::numeric_limits<qint64>::min();
};
