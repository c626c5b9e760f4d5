#pragma once

#include <QString>

// A named block of memory shared by the processes of one user: the file "<dir>/<key>", mapped by
// every process that uses it, and the companion file "<dir>/<key>.owner", which its creator holds
// with an exclusive flock for as long as it lives.
//
// Ownership rests on that lock rather than on the existence of the block, so a creator that is
// killed or crashes leaves nothing that keeps later processes out: the kernel drops the lock, and
// the next create() takes over the old file and zeroes it. The files themselves are never removed,
// since a process that opened the old file and one that made a new one would each hold "the" lock.
//
// lock() is an exclusive flock on the block's file, shared by all processes; the kernel drops it
// too when its holder dies. It is bounded, so a stopped peer cannot hang us forever.
//
// Both files are used only when they are this user's own private files: another user who made
// them (or could open them) would be the owner every start hands its link to.
//
// Main thread only.
class SharedSegment {
public:
    // Refused: a file in the folder is not this user's own private file; errorString() says what the
    // user can do about it.
    enum Error { NoError, AlreadyExists, NotFound, LockError, UnknownError, Refused };

    SharedSegment(const QString& key, const QString& dir);
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // Becomes the owner and maps a zeroed block of `size` bytes; AlreadyExists when a live owner exists.
    bool create(int size);
    // Maps the block of the live owner; NotFound when there is none.
    bool attach();
    // Unmaps the block (an owner keeps its ownership); attach() or create() may follow.
    void detach();
    bool isAttached() const { return data_ != nullptr; }
    // Whether some process owns the block now (this one included).
    bool ownerAlive();

    bool lock(int timeoutMs = 5000);
    bool unlock();

    char* data() { return data_; }
    const char* data() const { return data_; }
    int size() const { return size_; }
    QString key() const { return key_; }
    Error error() const { return error_; }
    QString errorString() const { return errorString_; }

private:
    int openPrivate(const QString& path);
    bool openFile();
    bool map(int size);
    bool fail(Error error, const QString& what, int err);

    QString key_;
    QString path_;
    int fd_ = -1;
    int ownerFd_ = -1;
    bool locked_ = false;
    char* data_ = nullptr;
    int size_ = 0;
    Error error_ = NoError;
    QString errorString_;
};
