#include "single_instance/master_slave.h"

#include "flog/flog.h"
#include "platform/app_running_lock.h"
#include "single_instance/memory_write_notifier.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <unistd.h>

namespace {

QString textIn(const char* area)
{
    return QString::fromUtf8(area, int(::strnlen(area, size_t(MasterSlave::maxMessageBytes))));
}

// When the process started, in clock ticks since boot, or 0 when it is gone (a zombie is gone: it
// hands nothing over any more). The start time tells a reused process id from the process that
// joined the queue.
quint64 processStartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    const QByteArray line = stat.read(4096);
    // The command name in brackets may hold spaces and brackets of its own.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // From the state (the third field) on: the start time is the 22nd field.
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return 0;
    return fields.at(19).toULongLong();
}

// How long the running client has taken nothing: restarted whenever the count it took moves.
class Progress {
public:
    Progress() { idle_.start(); }
    void see(quint64 taken)
    {
        if (taken != taken_)
            idle_.restart();
        taken_ = taken;
    }
    qint64 idleMs() const { return idle_.elapsed(); }

private:
    QElapsedTimer idle_;
    quint64 taken_ = 0;
};

} // namespace

MasterSlave::MasterSlave(const QString& key, QObject* parent, MasterSlaveTimings timings)
    : QObject(parent)
    , key_(key)
    , timings_(timings)
    , memory_(key, platform::userRuntimeDir())
    , startTicks_(processStartTicks(::getpid()))
{
    thread_.setObjectName(QStringLiteral("SingleInstanceListener"));
    settleRoleAfterEndingMaster();
}

bool MasterSlave::settleRole(bool acceptEnding)
{
    // Role and notifier are settled under the segment's lock: a process that finds a master only
    // gets the lock after that master has zeroed the segment and made its semaphore, so it never
    // writes into leftovers of a dead master or opens a semaphore that is about to be reset.
    const bool setupLocked = memory_.lock();
    // An owner that ends between the two calls leaves nothing to attach to: then create again.
    for (int attempt = 0; setupLocked && attempt < 3 && !memory_.isAttached(); ++attempt) {
        master_ = memory_.create(segmentSize);
        if (!master_ && !memory_.attach() && memory_.error() != SharedSegment::NotFound)
            break;
    }
    if (!memory_.isAttached()) {
        FLOG_ERROR << "failed to attach to shared memory" << flog::make_field("obj", *this)
                   << flog::make_field("master", master_)
                   << flog::make_field("error", memory_.errorString().toStdString());
        if (setupLocked)
            memory_.unlock();
        // A refused file's text is meant for the user as it stands.
        if (memory_.error() == SharedSegment::Refused)
            throw std::runtime_error(memory_.errorString().toStdString());
        throw std::runtime_error(
            "slave instance failed to attach to shared memory: " + memory_.errorString().toStdString());
    }
    if (!master_ && !acceptEnding && segmentHolds(segmentSize) && ending()) {
        memory_.unlock();
        memory_.detach();
        return false;
    }
    if (master_) {
        // Never 0: a slave that finds 0 found a segment not set up yet.
        setWord(ownerMarkOffset, QRandomGenerator::system()->generate64() | 1);
    } else if (segmentHolds(segmentSize)) {
        ownerMark_ = word(ownerMarkOffset);
        // As early as the role is known: a start made before another that is still loading its
        // settings when the later one hands over still comes first.
        joinQueue();
    }
    delete notifier_;
    notifier_ = nullptr;
    try {
        notifier_ = new MemoryWriteNotifier(key_ + QStringLiteral("_semaphore"), master_);
    } catch (...) {
        memory_.unlock();
        throw;
    }
    memory_.unlock();

    notifier_->moveToThread(&thread_);
    connect(notifier_, &MemoryWriteNotifier::semaphoreAcquired, this, &MasterSlave::semaphoreAcquired,
        Qt::QueuedConnection);
    connect(this, &MasterSlave::ready, notifier_, &MemoryWriteNotifier::start, Qt::QueuedConnection);
    return true;
}

bool MasterSlave::settleRoleAfterEndingMaster()
{
    bool logged = false;
    while (!settleRole(false)) {
        // One limit for the whole start: a wait here after one in the constructor would double what
        // the user waits for, only to be told the same.
        if (!endingWait_.isValid())
            endingWait_.start();
        if (!logged) {
            FLOG_INFO << "the running client is ending: waiting for it to end before starting"
                      << flog::make_field("obj", *this) << flog::make_field("limitMs", timings_.endingMasterMs)
                      << flog::make_field("waitedMs", endingWait_.elapsed());
            logged = true;
        }
        if (endingWait_.elapsed() >= timings_.endingMasterMs) {
            FLOG_WARNING << "the running client did not end in time" << flog::make_field("obj", *this)
                         << flog::make_field("waitedMs", endingWait_.elapsed());
            // A slave of the ending master after all, whose hand-over it refuses; a master if it
            // ended just now.
            settleRole(true);
            endingMasterHung_ = !master_;
            return false;
        }
        QThread::msleep(20);
    }
    if (logged) {
        FLOG_INFO << "the client that was ending is gone" << flog::make_field("obj", *this)
                  << flog::make_field("master", master_) << flog::make_field("waitedMs", endingWait_.elapsed());
    }
    return true;
}

MasterSlave::~MasterSlave()
{
    if (memory_.isAttached() && (master_ || queueNumber_ != 0) && memory_.lock()) {
        if (master_)
            clearText();
        else
            leaveQueue();
        memory_.unlock();
    }
    if (!notifier_)
        return;
    // The release in stop() wakes a blocked listener, which then leaves its loop; the thread's quit
    // takes effect right after, so the wait below ends.
    notifier_->stop();
    if (thread_.isRunning()) {
        thread_.quit();
        thread_.wait();
    } else {
        // Never started (a slave, or a master that did not get to start): no thread will delete it.
        delete notifier_;
    }
}

void MasterSlave::start()
{
    if (!master_ || thread_.isRunning())
        return;
    connect(&thread_, &QThread::finished, notifier_, &QObject::deleteLater);
    // Not idle priority: Linux runs that as SCHED_IDLE, and on a busy machine a clicked link would
    // wait seconds. The thread blocks in the semaphore and costs nothing while it waits.
    thread_.start(QThread::NormalPriority);
    emit ready();
}

void MasterSlave::write(const QString& message)
{
    const QByteArray utf8 = fitting(message);
    Progress progress;
    for (;;) {
        lockForWrite(utf8.size());
        // It would never be taken, and its token would stay behind.
        if (!master_ && ending()) {
            leaveQueue();
            memory_.unlock();
            throw std::runtime_error("MasterSlave: the running client is ending and takes no text");
        }
        progress.see(word(takenOffset));
        if (myTurn()) {
            put(utf8);
            leaveQueue();
            memory_.unlock();
            notifier_->notify();
            return;
        }
        if (progress.idleMs() >= timings_.handOverMs) {
            leaveQueue();
            memory_.unlock();
            FLOG_ERROR << "the texts written before this one were not taken in time" << flog::make_field("obj", *this)
                       << flog::make_field("waitedMs", progress.idleMs());
            throw std::runtime_error("MasterSlave: the texts written before this one were not taken in time");
        }
        memory_.unlock();
        QThread::msleep(5);
    }
}

MasterSlave::HandOver MasterSlave::handOver(const QString& message)
{
    Q_ASSERT(!master_);
    const QByteArray utf8 = fitting(message);
    quint64 mine = 0;
    bool toldWaiting = false;
    Progress progress;
    for (;;) {
        lockForWrite(utf8.size());
        // A master that died and a new one in its place: the text went with the old one's segment,
        // so it goes to the new one.
        if (word(ownerMarkOffset) != ownerMark_ && memory_.ownerAlive()) {
            FLOG_INFO << "the running client was replaced: handing the link to the new one"
                      << flog::make_field("obj", *this) << flog::make_field("written", mine != 0);
            ownerMark_ = word(ownerMarkOffset);
            mine = 0;
        }
        const quint64 taken = word(takenOffset);
        progress.see(taken);
        // Nothing is written while our text waits, so a count this far is ours.
        if (mine != 0 && taken >= mine) {
            memory_.unlock();
            return HandOver::Taken;
        }
        // A master killed before it took the text ends as surely as one that resigned.
        const bool masterEnding = ending() || !memory_.ownerAlive();
        if (masterEnding || progress.idleMs() >= timings_.handOverMs) {
            // Not taken, and never to be: the text is ours to take back, and its token must not
            // stay behind.
            if (mine != 0)
                clearText();
            leaveQueue();
            memory_.unlock();
            if (masterEnding)
                return HandOver::MasterEnding;
            FLOG_WARNING << "the running client did not take the link in time" << flog::make_field("obj", *this)
                         << flog::make_field("written", mine != 0) << flog::make_field("idleMs", progress.idleMs());
            return HandOver::NotTaken;
        }
        if (mine == 0 && myTurn()) {
            mine = put(utf8);
            leaveQueue();
            memory_.unlock();
            notifier_->notify();
            continue;
        }
        memory_.unlock();
        if (mine == 0 && !toldWaiting) {
            FLOG_INFO << "waiting for the links handed over before this one" << flog::make_field("obj", *this);
            toldWaiting = true;
        }
        QThread::msleep(5);
    }
}

bool MasterSlave::myTurn()
{
    if (!textAreaEmpty() || !joinQueue())
        return false;
    const pid_t self = ::getpid();
    for (int i = 0; i < queueEntries; ++i) {
        const int at = queueOffset + i * queueEntrySize;
        const quint64 ticks = word(at);
        const quint64 number = word(at + 8);
        const quint64 pid = word(at + 16);
        if (number == 0 || isMine(at))
            continue;
        if (ticks > startTicks_ || (ticks == startTicks_ && number > queueNumber_))
            continue;
        // Made before us: it goes first, unless it is gone without leaving the queue. Our own
        // process is alive by definition, and asking /proc about it costs a read per pass.
        if (pid == quint64(self) || processStartTicks(qint64(pid)) == ticks)
            return false;
        for (int field = 0; field < 3; ++field)
            setWord(at + field * 8, 0);
    }
    return true;
}

bool MasterSlave::joinQueue()
{
    if (!segmentHolds(segmentSize))
        return false;
    // Our entry may be gone even so: a new master's segment starts with an empty queue.
    int free = -1;
    for (int i = 0; i < queueEntries; ++i) {
        const int at = queueOffset + i * queueEntrySize;
        const quint64 number = word(at + 8);
        if (isMine(at))
            return true;
        if (free < 0 && (number == 0 || processStartTicks(qint64(word(at + 16))) != word(at)))
            free = at;
    }
    // Every entry taken by a live start: wait for one of them to be done.
    if (free < 0)
        return false;
    queueNumber_ = word(queueCounterOffset) + 1;
    setWord(queueCounterOffset, queueNumber_);
    setWord(free, startTicks_);
    setWord(free + 8, queueNumber_);
    setWord(free + 16, quint64(::getpid()));
    return true;
}

// The number alone could be another's: a new master's segment numbers its queue anew.
bool MasterSlave::isMine(int entry) const
{
    return queueNumber_ != 0 && word(entry + 8) == queueNumber_ && word(entry + 16) == quint64(::getpid())
        && word(entry) == startTicks_;
}

void MasterSlave::leaveQueue()
{
    if (queueNumber_ == 0 || !segmentHolds(segmentSize))
        return;
    for (int i = 0; i < queueEntries; ++i) {
        const int at = queueOffset + i * queueEntrySize;
        if (isMine(at)) {
            for (int field = 0; field < 3; ++field)
                setWord(at + field * 8, 0);
        }
    }
    queueNumber_ = 0;
}

QByteArray MasterSlave::fitting(const QString& message) const
{
    QByteArray utf8 = message.toUtf8();
    if (utf8.size() > maxMessageBytes) {
        FLOG_ERROR << "message too long for the shared memory segment" << flog::make_field("obj", *this)
                   << flog::make_field("bytes", utf8.size()) << flog::make_field("limit", maxMessageBytes);
        throw std::runtime_error("MasterSlave message of " + std::to_string(utf8.size())
            + " bytes does not fit the shared memory segment of " + std::to_string(maxMessageBytes) + " bytes");
    }
    return utf8;
}

void MasterSlave::lockForWrite(int bytes)
{
    if (!memory_.lock()) {
        // The message may carry the launch link's token: log its size, never its text.
        FLOG_ERROR << "failed to lock the shared memory segment" << flog::make_field("obj", *this)
                   << flog::make_field("master", master_) << flog::make_field("message", bytes)
                   << flog::make_field("error", memory_.errorString().toStdString());
        throw std::runtime_error("MasterSlave instance failed to lock the shared memory segment");
    }
    if (!segmentHolds(segmentSize)) {
        memory_.unlock();
        // A master of another build with another layout: writing would overrun its segment.
        throw std::runtime_error(
            "MasterSlave segment of " + std::to_string(memory_.size()) + " bytes is not the layout of this build");
    }
}

quint64 MasterSlave::put(const QByteArray& utf8)
{
    buffer_.fill(0);
    std::memcpy(buffer_.data(), utf8.constData(), size_t(utf8.size()));
    std::memcpy(memory_.data(), buffer_.data(), size_t(maxMessageBytes));
    buffer_.fill(0);
    const quint64 next = sequence() + 1;
    setWord(sequenceOffset, next);
    return next;
}

bool MasterSlave::takeOver()
{
    Q_ASSERT(!master_);
    memory_.detach();
    return settleRoleAfterEndingMaster();
}

void MasterSlave::resign()
{
    if (!master_ || resigned_)
        return;
    resigned_ = true;
    if (memory_.lock()) {
        setWord(endingOffset, 1);
        // A text not taken yet belongs to a start that now takes over with it.
        clearText();
        memory_.unlock();
    } else {
        FLOG_ERROR << "failed to lock the shared memory segment to resign" << flog::make_field("obj", *this)
                   << flog::make_field("error", memory_.errorString().toStdString());
    }
    FLOG_INFO << "single-instance role resigned: later starts wait for this client to end"
              << flog::make_field("obj", *this);
}

QString MasterSlave::read()
{
    if (memory_.lock()) {
        std::memcpy(buffer_.data(), memory_.data(), size_t(qMin(memory_.size(), maxMessageBytes)));
        memory_.unlock();
    } else {
        FLOG_ERROR << "master instance failed to lock shared memory for read" << flog::make_field("obj", *this)
                   << flog::make_field("error", memory_.errorString().toStdString());
    }
    return textIn(buffer_.data());
}

void MasterSlave::semaphoreAcquired()
{
    // Whatever a start writes now is for the client after this one.
    if (resigned_)
        return;
    if (!memory_.lock()) {
        FLOG_ERROR << "master instance failed to lock shared memory for read" << flog::make_field("obj", *this)
                   << flog::make_field("error", memory_.errorString().toStdString());
        return;
    }
    const quint64 current = sequence();
    if (current == lastSequence_) {
        memory_.unlock();
        return;
    }
    lastSequence_ = current;
    buffer_.fill(0);
    std::memcpy(buffer_.data(), memory_.data(), size_t(maxMessageBytes));
    clearText();
    setWord(takenOffset, current);
    memory_.unlock();

    const QString text = textIn(buffer_.data());
    buffer_.fill(0);
    if (!text.isEmpty())
        emit newWrite(text);
}

bool MasterSlave::segmentHolds(int bytes) const
{
    return memory_.size() >= bytes;
}

quint64 MasterSlave::word(int offset) const
{
    quint64 value = 0;
    if (segmentHolds(segmentSize))
        std::memcpy(&value, memory_.data() + offset, sizeof value);
    return value;
}

void MasterSlave::setWord(int offset, quint64 value)
{
    if (segmentHolds(segmentSize))
        std::memcpy(memory_.data() + offset, &value, sizeof value);
}

void MasterSlave::clearText()
{
    std::memset(memory_.data(), 0, size_t(qMin(memory_.size(), textAreaSize)));
}

std::ostream& operator<<(std::ostream& os, const MasterSlave& ms)
{
    return os << "MasterSlave[key=" << ms.key().toStdString() << ",master=" << (ms.master() ? 1 : 0) << "]";
}
