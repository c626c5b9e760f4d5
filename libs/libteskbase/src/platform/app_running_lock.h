#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

// Thrown when another process of this user already holds the application-running lock.
class AppAlreadyRunningException : public std::runtime_error {
public:
    AppAlreadyRunningException()
        : std::runtime_error("application is already running")
    {
    }
};

namespace platform {

// The folder for this user's lock files and single-instance objects: $XDG_RUNTIME_DIR when it is
// a private folder of ours on a safe way (platform::wayProblem), else the private folder
// "ostrel-runtime-<machine>" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache, the home
// folder taken from the user database when HOME is not set). Whoever can create files in this
// folder, or swap it or a folder on its way for their own, can take every launch link the user
// opens or keep the client from starting; so one open to others is passed over, and the fallback
// is refused unless its whole way is the user's or root's. A fallback in the temporary directory
// could be made first by anyone. The machine is named (by its machine id, else by the boot id:
// neither changes while a client runs, unlike the host name) because a home folder may be shared
// by several machines, and the single-instance files only work among the processes of one. Throws
// std::runtime_error, saying what the user can do, when the fallback cannot be made or is not
// safely ours (another owner, a symlink, open to others, a folder on its way others may change).
QString userRuntimeDir();

// Opens a file of the runtime folder (with O_CREAT in flags it is made, mode 0600), never through
// a symlink, and makes sure on the opened descriptor that it is a regular file of this user that
// nobody else may open: the descriptor, or -1. A file that is not this user's own private file
// (planted by another user, or left open to others) sets *refused to a text that says what the
// user can do; any other failure leaves *refused empty and errno set.
int openRuntimeFile(const QString& path, int flags, QString* refused);

} // namespace platform

// Held by the first client for its whole life; the updater waits until it can take it, which
// tells it that the client has ended.
class IAppRunningMutex {
public:
    virtual ~IAppRunningMutex() = default;
};

// A lock file "<runtime dir>/<name>.lock" (mode 0600) held with an exclusive flock. The kernel
// drops the lock when the process ends in any way, so a crashed or killed client never blocks the
// next start. flock locks belong to the open file, so a second lock in the same process conflicts
// with the first, as a second owner must. The descriptor is close-on-exec: programs we start
// (the updater) must not inherit the lock.
class AppRunningMutex_Posix : public IAppRunningMutex {
public:
    // Throws AppAlreadyRunningException when the lock is held or the file is not ours to open,
    // std::runtime_error saying what the user can do when the file is not this user's private
    // file (platform::openRuntimeFile), std::runtime_error for any other failure.
    explicit AppRunningMutex_Posix(const std::string& name, const QString& dir = platform::userRuntimeDir());
    ~AppRunningMutex_Posix() override;
    AppRunningMutex_Posix(const AppRunningMutex_Posix&) = delete;
    AppRunningMutex_Posix& operator=(const AppRunningMutex_Posix&) = delete;

    QString path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

namespace utils {

// The application-running lock of this build (utils::appMutexName), shared by the client and the
// updater. Throws as AppRunningMutex_Posix does.
std::unique_ptr<IAppRunningMutex> createAppRunningMutex();
// The same under another name, in the user's runtime folder.
std::unique_ptr<IAppRunningMutex> createAppRunningMutex(const std::string& name);

} // namespace utils
