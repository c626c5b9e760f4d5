/*
 * Implements a memory block shared through a file, with two flocks that do different jobs. The
 * lock on the block's own file is short-term and guards access to the contents, while the one on
 * the ".owner" file is held for as long as the owner's object lives and tells others that an owner
 * exists. create() takes ownership before it sizes, maps and zeroes the block; attach() maps it
 * only after probing that lock. Failures go through fail(), which records the error for the caller
 * to read.
 */
#include "single_instance/shared_segment.h"

#include "platform/app_running_lock.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A signal only restarts the call. On any other failure errno is left for the caller, who needs
// EWOULDBLOCK to tell a held lock from a real error.
int flockRetrying(int fd, int op)
{
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

SharedSegment::SharedSegment(const QString& key, const QString& dir)
    : key_(key)
    , path_(QStringLiteral("%1/%2").arg(dir, key))
{
}

SharedSegment::~SharedSegment()
{
    // Closing the descriptors also gives up the flocks taken through them, so ownership ends here.
    if (data_)
        ::munmap(data_, size_t(size_));
    if (fd_ >= 0)
        ::close(fd_);
    if (ownerFd_ >= 0)
        ::close(ownerFd_);
}

// Returns false so that callers can write "return fail(...)". With err 0 the message carries no
// system error text.
bool SharedSegment::fail(Error error, const QString& what, int err)
{
    error_ = error;
    errorString_ = err ? QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))) : what;
    return false;
}

// Whoever can put these files in place for us gets every launch link: a file that is not this
// user's own private file is refused, never used.
int SharedSegment::openPrivate(const QString& path)
{
    QString refused;
    const int fd = platform::openRuntimeFile(path, O_RDWR | O_CREAT, &refused);
    if (fd < 0 && !refused.isEmpty())
        fail(Refused, refused, 0);
    else if (fd < 0)
        fail(UnknownError, QStringLiteral("SharedSegment: cannot open %1").arg(path), errno);
    return fd;
}

// The descriptor stays open until the destructor, across detach(), because the flock belongs to
// it: a lock() taken before create() or attach() still holds afterwards.
bool SharedSegment::openFile()
{
    if (fd_ >= 0)
        return true;
    fd_ = openPrivate(path_);
    return fd_ >= 0;
}

bool SharedSegment::map(int size)
{
    void* p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED)
        return fail(UnknownError, QStringLiteral("SharedSegment: cannot map %1").arg(path_), errno);
    data_ = static_cast<char*>(p);
    size_ = size;
    return true;
}

bool SharedSegment::create(int size)
{
    if (isAttached())
        return fail(AlreadyExists, QStringLiteral("SharedSegment: already attached"), 0);
    if (size <= 0)
        return fail(UnknownError, QStringLiteral("SharedSegment: invalid size %1").arg(size), 0);
    if (!openFile())
        return false;
    // Ownership stays in a local descriptor until every step has worked. Each failure below closes
    // it, which frees the owner lock for another process.
    const int ownerFd = openPrivate(path_ + QStringLiteral(".owner"));
    if (ownerFd < 0)
        return false;
    if (flockRetrying(ownerFd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close() may change errno.
        const int err = errno;
        ::close(ownerFd);
        if (err == EWOULDBLOCK)
            return fail(AlreadyExists, QStringLiteral("SharedSegment: %1 is owned by a running process").arg(key_), 0);
        return fail(UnknownError, QStringLiteral("SharedSegment: cannot lock the owner file of %1").arg(path_), err);
    }
    // The file may be left from an owner that died; growing or keeping its size never pulls pages
    // from under a process that still maps it, and the block is zeroed below either way.
    if (::ftruncate(fd_, off_t(size)) != 0) {
        const int err = errno;
        ::close(ownerFd);
        return fail(UnknownError, QStringLiteral("SharedSegment: cannot size %1").arg(path_), err);
    }
    if (!map(size)) {
        ::close(ownerFd);
        return false;
    }
    std::memset(data_, 0, size_t(size));
    ownerFd_ = ownerFd;
    error_ = NoError;
    errorString_.clear();
    return true;
}

bool SharedSegment::attach()
{
    if (isAttached())
        return fail(AlreadyExists, QStringLiteral("SharedSegment: already attached"), 0);
    if (!openFile())
        return false;
    // A block without a live owner is what a dead process left behind; it is no one's to use.
    if (!ownerAlive())
        return error_ == UnknownError || error_ == Refused
            ? false
            : fail(NotFound, QStringLiteral("SharedSegment: %1 has no running owner").arg(key_), 0);
    struct stat st { };
    if (::fstat(fd_, &st) != 0)
        return fail(UnknownError, QStringLiteral("SharedSegment: cannot inspect %1").arg(path_), errno);
    // A file that openFile() has just made and no owner has sized has 0 bytes, which cannot be
    // mapped. The upper limit is 1048576 bytes, which also keeps the cast to int below exact.
    if (st.st_size <= 0 || st.st_size > (1 << 20))
        return fail(NotFound, QStringLiteral("SharedSegment: %1 has an unusable size").arg(key_), 0);
    if (!map(int(st.st_size)))
        return false;
    error_ = NoError;
    errorString_.clear();
    return true;
}

void SharedSegment::detach()
{
    if (data_)
        ::munmap(data_, size_t(size_));
    data_ = nullptr;
    size_ = 0;
}

bool SharedSegment::ownerAlive()
{
    if (ownerFd_ >= 0)
        return true;
    // Cleared so that attach() can tell a failed open, whose error it passes on, from a block that
    // simply has no owner.
    error_ = NoError;
    const int ownerFd = openPrivate(path_ + QStringLiteral(".owner"));
    if (ownerFd < 0)
        return false;
    // A shared request is refused only while someone holds the lock exclusively, so two processes
    // probing at once do not take each other for an owner. If the request succeeds, the close
    // below drops it again.
    const bool alive = flockRetrying(ownerFd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(ownerFd);
    return alive;
}

bool SharedSegment::lock(int timeoutMs)
{
    // Calls do not nest: a second lock() succeeds without counting, and the first unlock()
    // releases the lock.
    if (locked_)
        return true;
    if (!openFile())
        return false;
    QElapsedTimer clock;
    clock.start();
    int pauseMs = 1;
    // flock() has no timeout of its own, so this polls. The pauses grow 1, 2, 4, 8, 16 and then
    // stay at 20 ms; with a timeout of 0 the lock is tried once.
    while (flockRetrying(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return fail(LockError, QStringLiteral("SharedSegment: cannot lock %1").arg(path_), errno);
        if (clock.elapsed() >= timeoutMs)
            return fail(LockError, QStringLiteral("SharedSegment: %1 stayed locked by another process").arg(key_), 0);
        QThread::msleep(ulong(pauseMs));
        pauseMs = qMin(pauseMs * 2, 20);
    }
    locked_ = true;
    return true;
}

bool SharedSegment::unlock()
{
    if (!locked_)
        return fail(LockError, QStringLiteral("SharedSegment: not locked"), 0);
    if (flockRetrying(fd_, LOCK_UN) != 0)
        return fail(LockError, QStringLiteral("SharedSegment: cannot unlock %1").arg(path_), errno);
    locked_ = false;
    return true;
}
