#pragma once

#include <QString>

#include <semaphore.h>

// A counting semaphore shared by the processes of one user: a process-shared POSIX semaphore
// placed in the small file "<dir>/<key>", mapped by every process that uses it.
//
// Unlike a System V semaphore it has no undo on exit: a release made by a process that ends right
// afterwards stays counted until a waiter takes it, however late the waiter runs. The file lives
// in the user's runtime folder, so it is private to the user and a test's folder keeps it apart
// from every other test.
//
// Create (re)initialises the count; a count left by an earlier run is thrown away. Only the owner
// of the single-instance channel creates, and it does so before any other process may open.
class SharedSemaphore {
public:
    enum AccessMode { Open, Create };

    SharedSemaphore(const QString& key, const QString& dir, unsigned initialValue, AccessMode mode);
    ~SharedSemaphore();
    SharedSemaphore(const SharedSemaphore&) = delete;
    SharedSemaphore& operator=(const SharedSemaphore&) = delete;

    bool isValid() const { return sem_ != nullptr; }
    // Blocks until the count is positive, then takes one. Signals do not make it fail. The waiting
    // thread gets its own error text, so that it never shares errorString() with a releasing thread.
    bool acquire(QString* error);
    bool release();
    // The error of construction or of the last release.
    QString errorString() const { return errorString_; }
    // The file is not this user's own private file: errorString() says what the user can do.
    bool refused() const { return refused_; }

private:
    bool fail(const QString& what, int err);

    QString path_;
    int fd_ = -1;
    sem_t* sem_ = nullptr;
    bool refused_ = false;
    QString errorString_;
};
