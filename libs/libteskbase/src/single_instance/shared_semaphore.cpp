/*
 * Keeps a POSIX semaphore in a small mapped file, so that unrelated processes can wait on it and
 * post to it. In Create mode the constructor sizes the file and initialises the semaphore;
 * otherwise it maps what is there. It does not throw: a failure leaves sem_ null with the reason
 * in errorString_, and acquire() and release() then fail at once.
 */
#include "single_instance/shared_semaphore.h"

#include "platform/app_running_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SharedSemaphore::SharedSemaphore(const QString& key, const QString& dir, unsigned initialValue, AccessMode mode)
    : path_(QStringLiteral("%1/%2").arg(dir, key))
{
    // Another user's semaphore file would let them wake us and take what we hand over.
    QString refused;
    fd_ = platform::openRuntimeFile(path_, O_RDWR | (mode == Create ? O_CREAT : 0), &refused);
    if (fd_ < 0) {
        refused_ = !refused.isEmpty();
        if (refused_)
            errorString_ = refused;
        else
            fail(QStringLiteral("SharedSemaphore: cannot open %1").arg(path_), errno);
        return;
    }
    if (mode == Create) {
        if (::ftruncate(fd_, off_t(sizeof(sem_t))) != 0) {
            fail(QStringLiteral("SharedSemaphore: cannot size %1").arg(path_), errno);
            return;
        }
    } else {
        struct stat st { };
        // Create sizes the file to exactly one sem_t, so any other size, such as a file still
        // empty, was not set up by it.
        if (::fstat(fd_, &st) != 0 || st.st_size != off_t(sizeof(sem_t))) {
            fail(QStringLiteral("SharedSemaphore: %1 is not a semaphore").arg(path_), 0);
            return;
        }
    }
    void* p = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        fail(QStringLiteral("SharedSemaphore: cannot map %1").arg(path_), errno);
        return;
    }
    auto* sem = static_cast<sem_t*>(p);
    // The 1 makes the semaphore work between processes. Initialising again also discards posts
    // left over in an old file.
    if (mode == Create && ::sem_init(sem, 1, initialValue) != 0) {
        const int err = errno;
        ::munmap(p, sizeof(sem_t));
        fail(QStringLiteral("SharedSemaphore: cannot initialise %1").arg(path_), err);
        return;
    }
    // Set last, so a non-null sem_ means that every step succeeded.
    sem_ = sem;
}

SharedSemaphore::~SharedSemaphore()
{
    // No sem_destroy: other processes may still use the semaphore; the next creator re-initialises it.
    if (sem_)
        ::munmap(sem_, sizeof(sem_t));
    if (fd_ >= 0)
        ::close(fd_);
}

bool SharedSemaphore::fail(const QString& what, int err)
{
    errorString_ = err ? QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))) : what;
    return false;
}

// The error goes to the caller's string rather than errorString_, which release() may write from
// another thread while this one blocks.
bool SharedSemaphore::acquire(QString* error)
{
    int rc = -1;
    // Reported when there is no semaphore to wait on.
    int err = EINVAL;
    if (sem_) {
        do {
            rc = ::sem_wait(sem_);
        } while (rc != 0 && errno == EINTR);
        err = errno;
    }
    if (rc != 0 && error)
        *error = QStringLiteral("SharedSemaphore: cannot acquire %1: %2")
                     .arg(path_, QString::fromLocal8Bit(std::strerror(err)));
    return rc == 0;
}

bool SharedSemaphore::release()
{
    if (!sem_)
        return fail(QStringLiteral("SharedSemaphore: not open"), 0);
    return ::sem_post(sem_) == 0 || fail(QStringLiteral("SharedSemaphore: cannot release %1").arg(path_), errno);
}
