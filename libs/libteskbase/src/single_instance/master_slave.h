#pragma once

#include "single_instance/shared_segment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <array>
#include <iosfwd>

class MemoryWriteNotifier;

// How long the single-instance hand-overs wait. The defaults are the real values; tests pass
// shorter ones.
struct MasterSlaveTimings {
    // How long a hand-over waits while the running client takes nothing: neither this start's text
    // nor one handed over before it. A client takes texts on its main thread, so one that is still
    // starting (loading its interface on a busy machine) takes its first only seconds after its
    // segment exists; every start queued behind it waits that long too.
    int handOverMs = 15000;
    // How long a start waits for an ending master to be gone, in all: the wait before its hand-over
    // and the one after a hand-over the master refused share it. Longer than an orderly shutdown can
    // take: the event stream's close deadline and the bounded wait for a service thread behind a
    // remote call's deadline.
    int endingMasterMs = 15000;
};

// At most one client per user: the first process (the master) owns a shared segment and listens on
// a semaphore; every later process (a slave) writes its launch link into the segment, wakes the
// master and ends. The master announces each hand-over with newWrite, on the main thread.
//
// The segment holds one UTF-8 text of at most 999 bytes followed by zero bytes (the last byte of
// the text area is never written, so a reader always finds a terminating zero), then a hand-over
// counter that every write advances, the count the master took last, the master's ending mark, a
// mark of the master that made the segment, and the queue of the starts that wait to write. The
// master announces a text once per count, so the same link handed over again arrives again, while
// the extra wake-ups of a slave's exit announce nothing. A longer text is refused rather than cut:
// a cut launch link would look valid and take the user to the wrong place, or nowhere.
//
// One text at a time: a start writes only into an empty text area (the master empties it when it
// takes the text), and only when no start made before it still waits, so the master takes the
// links in the order the user opened them, however fast each start got to its hand-over. Every
// slave joins the queue as soon as it knows its role, with the time its process started; entries
// of processes that are gone are passed over. A start whose text the master does not take in time
// takes it back: it can then tell the user that the link was not opened, and the link is never
// opened later behind the user's back.
//
// A link carries the user's access token, and the segment is a file that outlives its processes:
// the master clears the text as soon as it has taken it, and again when it ends.
//
// The master is whoever holds the segment's owner lock, which the kernel drops when the master
// dies in any way; see SharedSegment and SharedSemaphore for why neither a crash nor a slave that
// ends at once can lose a start or a link.
//
// A master that shuts down resigns first: it marks the segment as ending and takes no more links,
// since a client on its way out would drop them. A later start that finds an ending master waits
// for that process to end and then starts as master itself; one that does not end in time is
// reported as hung (endingMasterHung), never waited for twice. A slave whose text a resigning
// master did not take learns so (HandOver::MasterEnding) and takes over with it.
//
// Lives on the main thread; the notifier lives on the listener thread.
class MasterSlave : public QObject {
    Q_OBJECT

public:
    static constexpr int textAreaSize = 1000;
    static constexpr int maxMessageBytes = textAreaSize - 1;
    static constexpr int sequenceOffset = textAreaSize;
    static constexpr int takenOffset = sequenceOffset + int(sizeof(quint64));
    static constexpr int endingOffset = takenOffset + int(sizeof(quint64));
    static constexpr int ownerMarkOffset = endingOffset + int(sizeof(quint64));
    static constexpr int queueCounterOffset = ownerMarkOffset + int(sizeof(quint64));
    static constexpr int queueOffset = queueCounterOffset + int(sizeof(quint64));
    // Entries: the process's start time (clock ticks since boot), the entry's number (the order of
    // starts made within one tick), the process id.
    static constexpr int queueEntrySize = 3 * int(sizeof(quint64));
    // More starts than this at once wait for a free entry.
    static constexpr int queueEntries = 32;
    static constexpr int segmentSize = queueOffset + queueEntries * queueEntrySize;

    enum class HandOver {
        Taken, // the master took the text
        NotTaken, // the master took nothing in time; the text was taken back, nothing of it stays
        MasterEnding, // the master is ending or gone and will not take it: nothing of it stays
    };

    // Settles the role; waits for a master that is ending (MasterSlaveTimings::endingMasterMs at most).
    // Throws std::runtime_error when the segment or the semaphore cannot be set up.
    explicit MasterSlave(const QString& key, QObject* parent = nullptr, MasterSlaveTimings timings = {});
    ~MasterSlave() override;

    bool master() const { return master_; }
    QString key() const { return key_; }

    // Master only: starts the listener thread.
    void start();
    // Master only: from now on later starts wait for this process to end instead of handing their
    // links over, and no link is announced any more. Once; the role itself lasts until the end.
    void resign();
    // Puts a text into the segment once it is this process's turn, and wakes the master, without
    // waiting for the master to take it. Throws std::runtime_error when the segment cannot be
    // locked, the text does not fit, or the turn did not come in time; nothing is written then.
    void write(const QString& message);
    // Slave only: write() once it is this start's turn, then waits for the master to take the text.
    // Throws as write() does, except that a turn that does not come in time is HandOver::NotTaken.
    HandOver handOver(const QString& message);
    // Slave only, after HandOver::MasterEnding: waits for the ending master to be gone and settles
    // the role again. False when it did not end in time; master() tells the new role.
    bool takeOver();
    // A slave whose master was ending and did not end within MasterSlaveTimings::endingMasterMs:
    // that master takes no link, and this start is to give up rather than wait again.
    bool endingMasterHung() const { return endingMasterHung_; }
    // The text in the segment now, without taking it.
    QString read();

signals:
    void ready();
    void newWrite(QString text);

private slots:
    void semaphoreAcquired();

private:
    // Under the segment's lock: creates or attaches, and makes the notifier. Unless acceptEnding,
    // returns false (detached again) when the master found is ending.
    bool settleRole(bool acceptEnding);
    // settleRole() until no ending master stands in the way; false when the wait ran out.
    bool settleRoleAfterEndingMaster();
    // The message as UTF-8; throws when it does not fit.
    QByteArray fitting(const QString& message) const;
    // Takes the segment's lock for a write; throws when it cannot or the layout is not ours.
    void lockForWrite(int bytes);
    // Under the lock: the text in, the count advanced; returns the new count.
    quint64 put(const QByteArray& utf8);
    // Under the lock: whether this process may write now (the text area is empty and no start made
    // before this one waits), joining the queue if it is not in it.
    bool myTurn();
    // Under the lock: this process's entry in the queue, made unless there is one.
    bool joinQueue();
    // Under the lock: drops this process's entry.
    void leaveQueue();
    bool isMine(int entry) const;

    QString key_;
    MasterSlaveTimings timings_;
    SharedSegment memory_;
    bool master_ = false;
    bool resigned_ = false;
    // Runs from the first time this start found an ending master: the limit is one for the start.
    QElapsedTimer endingWait_;
    bool endingMasterHung_ = false;
    // When this process started, in clock ticks since boot: its place in the queue.
    quint64 startTicks_ = 0;
    // This object's queue entry number, 0 when it has none.
    quint64 queueNumber_ = 0;
    // The mark of the master this slave hands over to; a new master has another.
    quint64 ownerMark_ = 0;
    bool segmentHolds(int bytes) const;
    quint64 word(int offset) const;
    void setWord(int offset, quint64 value);
    quint64 sequence() const { return word(sequenceOffset); }
    bool ending() const { return word(endingOffset) != 0; }
    bool textAreaEmpty() const { return memory_.data()[0] == 0; }
    void clearText();

    std::array<char, textAreaSize> buffer_ {};
    QThread thread_;
    MemoryWriteNotifier* notifier_ = nullptr;
    quint64 lastSequence_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MasterSlave& ms);
