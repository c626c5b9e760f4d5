#include "platform/app_running_lock.h"

#include "platform/private_files.h"
#include "utils/build_info.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString userRuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // The session manager makes this folder per user and 0700; we only check it is ours.
    if (!xdg.isEmpty() && isOwnFolder(xdg, false))
        return QFile::decodeName(xdg);

    const QString dir = QStringLiteral("%1/ostrel-%2").arg(QDir::tempPath()).arg(::geteuid());
    // Someone else may have made the folder first to catch our lock files: ensurePrivateFolder refuses it.
    ensurePrivateFolder(dir);
    return dir;
}

} // namespace platform

namespace {

[[noreturn]] void throwUnknown(const std::string& name, int err)
{
    throw std::runtime_error(QStringLiteral("unknown error occured while trying to create a mutex called '%1', the "
                                            "GetLastError() is '%2'")
                                 .arg(QString::fromStdString(name))
                                 .arg(err)
                                 .toStdString());
}

} // namespace

AppRunningMutex_Posix::AppRunningMutex_Posix(const std::string& name, const QString& dir)
    : path_(QStringLiteral("%1/%2.lock").arg(dir, QString::fromStdString(name)))
{
    const QByteArray native = QFile::encodeName(path_);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            throw AppAlreadyRunningException();
        throwUnknown(name, err);
    }
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK || err == EACCES || err == EPERM)
            throw AppAlreadyRunningException();
        throwUnknown(name, err);
    }
}

AppRunningMutex_Posix::~AppRunningMutex_Posix()
{
    // Closing the only descriptor of the open file releases the lock. The file stays: removing it
    // would let a process that opened the old file and one that creates a new file both "hold" it.
    if (fd_ >= 0)
        ::close(fd_);
}

namespace utils {

std::unique_ptr<IAppRunningMutex> createAppRunningMutex()
{
    return createAppRunningMutex(appMutexName());
}

std::unique_ptr<IAppRunningMutex> createAppRunningMutex(const std::string& name)
{
    return std::make_unique<AppRunningMutex_Posix>(name);
}

} // namespace utils
