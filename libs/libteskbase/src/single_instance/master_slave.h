#pragma once

#include "single_instance/shared_segment.h"

#include <QObject>
#include <QThread>

#include <array>
#include <iosfwd>

class MemoryWriteNotifier;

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
// Lives on the main thread; the notifier lives on the listener thread.
class MasterSlave : public QObject {
    Q_OBJECT

public:
    static constexpr int textAreaSize = 1000;
    static constexpr int maxMessageBytes = textAreaSize - 1;
    static constexpr int sequenceOffset = textAreaSize;
    static constexpr int segmentSize = textAreaSize + int(sizeof(quint64));

    // Throws std::runtime_error when the segment or the semaphore cannot be set up.
    explicit MasterSlave(const QString& key, QObject* parent = nullptr);
    ~MasterSlave() override;

    bool master() const { return master_; }
    QString key() const { return key_; }

    // Master only: starts the listener thread.
    void start();
    // Hands a text to the master. Throws std::runtime_error when the segment cannot be locked or
    // the text does not fit; nothing is written then.
    void write(const QString& message);
    // The text in the segment now, without taking it.
    QString read();

signals:
    void ready();
    void newWrite(QString text);

private slots:
    void semaphoreAcquired();

private:
    QString key_;
    SharedSegment memory_;
    bool master_ = false;
    bool segmentHolds(int bytes) const;
    quint64 sequence() const;
    void clearText();

    std::array<char, textAreaSize> buffer_ {};
    QThread thread_;
    MemoryWriteNotifier* notifier_ = nullptr;
    quint64 lastSequence_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MasterSlave& ms);
