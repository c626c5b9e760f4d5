#pragma once

#include "single_instance/shared_semaphore.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <iosfwd>

// Wakes the first instance's listener thread once per message written into the shared segment.
// Writers call notify() from any process; the listener blocks in waitOnSemaphore() and emits
// semaphoreAcquired for every release it takes.
//
// Lives on the listener thread once MasterSlave has moved it there; notify() and stop() are called
// from the main thread.
class MemoryWriteNotifier : public QObject {
    Q_OBJECT

public:
    // create: true in the first instance, which (re)creates the semaphore with a count of 0.
    // Throws std::runtime_error when the semaphore cannot be created or opened.
    MemoryWriteNotifier(const QString& key, bool create, QObject* parent = nullptr);

    void notify();
    // Ends the wait loop: the flag is set before the release, so the woken listener sees it.
    void stop();

    QString key() const { return key_; }

public slots:
    void start();

signals:
    void semaphoreAcquired();

private slots:
    void waitOnSemaphore();

private:
    QString key_;
    std::atomic<bool> stop_ { false };
    SharedSemaphore semaphore_;
    QTimer timer_;
};

std::ostream& operator<<(std::ostream& os, const MemoryWriteNotifier& notifier);
