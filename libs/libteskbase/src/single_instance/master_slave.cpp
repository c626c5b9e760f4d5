#include "single_instance/master_slave.h"

#include "flog/flog.h"
#include "platform/app_running_lock.h"
#include "single_instance/memory_write_notifier.h"

#include <QElapsedTimer>

#include <cstring>
#include <ostream>
#include <stdexcept>

namespace {

QString textIn(const char* area)
{
    return QString::fromUtf8(area, int(::strnlen(area, size_t(MasterSlave::maxMessageBytes))));
}

} // namespace

MasterSlave::MasterSlave(const QString& key, QObject* parent, MasterSlaveTimings timings)
    : QObject(parent)
    , key_(key)
    , timings_(timings)
    , memory_(key, platform::userRuntimeDir())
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
    if (master_ && memory_.lock()) {
        clearText();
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
    lockForWrite(utf8.size());
    put(utf8);
    memory_.unlock();
    notifier_->notify();
}

MasterSlave::HandOver MasterSlave::handOver(const QString& message)
{
    const QByteArray utf8 = fitting(message);
    lockForWrite(utf8.size());
    // Checked under the same lock as the write: a master that has resigned never gets the text.
    if (segmentHolds(segmentSize) && ending()) {
        memory_.unlock();
        return HandOver::MasterEnding;
    }
    const quint64 mine = put(utf8);
    memory_.unlock();
    notifier_->notify();

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QThread::msleep(5);
        if (memory_.lock()) {
            const quint64 taken = word(takenOffset);
            const bool masterEnding = ending();
            // Not taken by a master that will take nothing more: the text is ours to take back,
            // and its token must not stay behind.
            if (taken < mine && masterEnding)
                clearText();
            memory_.unlock();
            if (taken >= mine)
                return HandOver::Taken;
            // A master killed before it took the text ends as surely as one that resigned.
            if (masterEnding || !memory_.ownerAlive())
                return HandOver::MasterEnding;
        }
        if (waited.elapsed() >= timings_.handOverMs)
            return HandOver::Unanswered;
    }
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
