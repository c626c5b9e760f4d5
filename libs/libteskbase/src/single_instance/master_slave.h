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
    // How long a hand-over waits for the master to take the text. A master whose main thread is
    // busy for longer still takes it later; the wait only covers a master that resigns in between.
    int handOverMs = 1000;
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
// counter that every write advances. The master announces a text once per count, so the same link
// handed over again arrives again, while the extra wake-ups of a slave's exit announce nothing.
// A longer text is refused rather than cut: a cut launch link would look valid and take the user
// to the wrong place, or nowhere.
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
// reported as hung (endingMasterHung), never waited for twice. A slave's hand-over waits briefly for
// the master to take the text (the master records the count it took), so a link written in the
// instant before the master resigned is not lost either: the slave takes over with it.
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
    static constexpr int segmentSize = endingOffset + int(sizeof(quint64));

    enum class HandOver {
        Taken, // the master took the text (or a later one that replaced it)
        Unanswered, // the master did not take it in time; it stays in the segment for the master
        MasterEnding, // the master is ending and will not take it: nothing of it stays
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
    // Puts a text into the segment and wakes the master, without waiting. Throws
    // std::runtime_error when the segment cannot be locked or the text does not fit; nothing is
    // written then.
    void write(const QString& message);
    // Slave only: write(), then waits for the master to take the text. Throws as write() does.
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

    QString key_;
    MasterSlaveTimings timings_;
    SharedSegment memory_;
    bool master_ = false;
    bool resigned_ = false;
    // Runs from the first time this start found an ending master: the limit is one for the start.
    QElapsedTimer endingWait_;
    bool endingMasterHung_ = false;
    bool segmentHolds(int bytes) const;
    quint64 word(int offset) const;
    void setWord(int offset, quint64 value);
    quint64 sequence() const { return word(sequenceOffset); }
    bool ending() const { return word(endingOffset) != 0; }
    void clearText();

    std::array<char, textAreaSize> buffer_ {};
    QThread thread_;
    MemoryWriteNotifier* notifier_ = nullptr;
    quint64 lastSequence_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MasterSlave& ms);
