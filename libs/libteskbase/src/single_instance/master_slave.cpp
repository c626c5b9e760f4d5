#include "single_instance/master_slave.h"

#include "flog/flog.h"
#include "platform/app_running_lock.h"
#include "single_instance/memory_write_notifier.h"

#include <cstring>
#include <ostream>
#include <stdexcept>

namespace {

QString textIn(const char* area)
{
    return QString::fromUtf8(area, int(::strnlen(area, size_t(MasterSlave::maxMessageBytes))));
}

} // namespace

MasterSlave::MasterSlave(const QString& key, QObject* parent)
    : QObject(parent)
    , key_(key)
    , memory_(key, platform::userRuntimeDir())
{
    thread_.setObjectName(QStringLiteral("SingleInstanceListener"));

    // Role and notifier are settled under the segment's lock: a process that finds a master only
    // gets the lock after that master has zeroed the segment and made its semaphore, so it never
    // writes into leftovers of a dead master or opens a semaphore that is about to be reset.
    const bool setupLocked = memory_.lock();
    if (setupLocked) {
        master_ = memory_.create(segmentSize);
        if (!master_)
            memory_.attach();
    }
    if (!memory_.isAttached()) {
        FLOG_ERROR << "failed to attach to shared memory" << flog::make_field("obj", *this)
                   << flog::make_field("master", master_)
                   << flog::make_field("error", memory_.errorString().toStdString());
        if (setupLocked)
            memory_.unlock();
        throw std::runtime_error(
            "slave instance failed to attach to shared memory: " + memory_.errorString().toStdString());
    }
    try {
        notifier_ = new MemoryWriteNotifier(key + QStringLiteral("_semaphore"), master_);
    } catch (...) {
        memory_.unlock();
        throw;
    }
    memory_.unlock();

    notifier_->moveToThread(&thread_);
    connect(notifier_, &MemoryWriteNotifier::semaphoreAcquired, this, &MasterSlave::semaphoreAcquired,
        Qt::QueuedConnection);
    connect(this, &MasterSlave::ready, notifier_, &MemoryWriteNotifier::start, Qt::QueuedConnection);
}

MasterSlave::~MasterSlave()
{
    if (master_ && memory_.lock()) {
        clearText();
        memory_.unlock();
    }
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
    const QByteArray utf8 = message.toUtf8();
    if (utf8.size() > maxMessageBytes) {
        FLOG_ERROR << "message too long for the shared memory segment" << flog::make_field("obj", *this)
                   << flog::make_field("bytes", utf8.size()) << flog::make_field("limit", maxMessageBytes);
        throw std::runtime_error("MasterSlave message of " + std::to_string(utf8.size())
            + " bytes does not fit the shared memory segment of " + std::to_string(maxMessageBytes) + " bytes");
    }
    if (!memory_.lock()) {
        // The message may carry the launch link's token: log its size, never its text.
        FLOG_ERROR << "failed to lock the shared memory segment" << flog::make_field("obj", *this)
                   << flog::make_field("master", master_) << flog::make_field("message", utf8.size())
                   << flog::make_field("error", memory_.errorString().toStdString());
        throw std::runtime_error("MasterSlave instance failed to lock the shared memory segment");
    }
    if (!segmentHolds(segmentSize)) {
        memory_.unlock();
        // A master of another build with another layout: writing would overrun its segment.
        throw std::runtime_error(
            "MasterSlave segment of " + std::to_string(memory_.size()) + " bytes is not the layout of this build");
    }
    buffer_.fill(0);
    std::memcpy(buffer_.data(), utf8.constData(), size_t(utf8.size()));
    std::memcpy(memory_.data(), buffer_.data(), size_t(maxMessageBytes));
    const quint64 next = sequence() + 1;
    std::memcpy(memory_.data() + sequenceOffset, &next, sizeof next);
    memory_.unlock();
    notifier_->notify();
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

quint64 MasterSlave::sequence() const
{
    quint64 value = 0;
    if (segmentHolds(segmentSize))
        std::memcpy(&value, memory_.data() + sequenceOffset, sizeof value);
    return value;
}

void MasterSlave::clearText()
{
    std::memset(memory_.data(), 0, size_t(qMin(memory_.size(), textAreaSize)));
}

std::ostream& operator<<(std::ostream& os, const MasterSlave& ms)
{
    return os << "MasterSlave[key=" << ms.key().toStdString() << ",master=" << (ms.master() ? 1 : 0) << "]";
}
