/*
 * Turns posts on a shared semaphore into Qt signals. start() arms a single-shot timer, and its
 * timeout enters a loop that blocks in acquire() and emits semaphoreAcquired for a post it takes.
 * stop() ends that loop by setting a flag and posting once through notify(), which other processes
 * use as well to wake the listener.
 */
#include "single_instance/memory_write_notifier.h"

#include "flog/flog.h"
#include "platform/app_running_lock.h"

#include <QThread>

#include <ostream>
#include <stdexcept>

MemoryWriteNotifier::MemoryWriteNotifier(const QString& key, bool create, QObject* parent)
    : QObject(parent)
    , key_(key)
    , semaphore_(key, platform::userRuntimeDir(), 0, create ? SharedSemaphore::Create : SharedSemaphore::Open)
    , timer_(this)
{
    // A refused file's text is meant for the user as it stands.
    if (semaphore_.refused())
        throw std::runtime_error(semaphore_.errorString().toStdString());
    if (!semaphore_.isValid())
        throw std::runtime_error("error on QSystemSemaphore :: " + semaphore_.errorString().toStdString());
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &MemoryWriteNotifier::waitOnSemaphore);
}

void MemoryWriteNotifier::start()
{
    // start() returns at once and the loop begins from the event loop. From then on the loop
    // occupies its thread, which handles no other events until stop().
    timer_.start(10);
}

void MemoryWriteNotifier::notify()
{
    if (!semaphore_.release()) {
        FLOG_ERROR << "failed to release the single-instance semaphore" << flog::make_field("obj", *this)
                   << flog::make_field("error", semaphore_.errorString().toStdString());
    }
}

void MemoryWriteNotifier::stop()
{
    stop_.store(true);
    notify();
}

void MemoryWriteNotifier::waitOnSemaphore()
{
    while (!stop_.load()) {
        QString error;
        if (semaphore_.acquire(&error)) {
            // The post just taken may be the one from stop(), which announces no text.
            if (stop_.load())
                break;
            emit semaphoreAcquired();
        } else {
            FLOG_ERROR << "error on MemoryWriteNotifier::waitOnSemaphore" << flog::make_field("obj", *this)
                       << flog::make_field("error", error.toStdString());
            // A broken semaphore fails at once; pause so the retries cannot flood the log.
            QThread::msleep(100);
        }
    }
}

std::ostream& operator<<(std::ostream& os, const MemoryWriteNotifier& notifier)
{
    return os << "MemoryWriteNotifier[key=" << notifier.key().toStdString() << "]";
}
