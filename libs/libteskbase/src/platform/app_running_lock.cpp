#include "platform/app_running_lock.h"

#include "platform/private_files.h"
#include "utils/build_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QString productName()
{
    return QString::fromStdString(utils::appName());
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What the user reads in the error box: where the trouble is and what to do about it.
[[noreturn]] void refuseFolder(const QString& dir, const QString& problem)
{
    throw std::runtime_error(QStringLiteral("%1 keeps its lock files in the folder %2, which cannot be used: %3. "
                                            "Remove that folder (or have your administrator remove it), then start "
                                            "%1 again.")
                                 .arg(productName(), dir, problem)
                                 .toStdString());
}

QString fileRefusal(const QString& path, const QString& problem)
{
    return QStringLiteral("%1 keeps its lock files in %2, but the file %3 there cannot be used: %4. Remove that "
                          "file (or have your administrator remove it), then start %1 again.")
        .arg(productName(), QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), problem);
}

QString firstLineOf(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readLine(256).trimmed());
}

// The name must stay the same for every process of the user on this machine while any of them
// runs, and differ between machines that share the home folder. The machine id never changes;
// the boot id changes only with a reboot, which ends every client. The host name may change under
// a running client, and a start after that would not find it.
QString machineName()
{
    QString name = firstLineOf("/etc/machine-id");
    if (name.isEmpty())
        name = firstLineOf("/var/lib/dbus/machine-id");
    if (name.isEmpty())
        name = QStringLiteral("boot-") + firstLineOf("/proc/sys/kernel/random/boot_id");
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_"));
    return name == QLatin1String("boot-") ? QStringLiteral("local") : name;
}

// As a login would set HOME: a program started without it (by a service, from cron, under env -i)
// still belongs to the user and must find the same folder.
QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return QFile::decodeName(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry { };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || found->pw_dir[0] != '/')
        return QString();
    return QFile::decodeName(found->pw_dir);
}

QString cacheFolder()
{
    // A relative XDG_CACHE_HOME is to be ignored, not taken relative to where we were started.
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    if (xdg.startsWith('/'))
        return QFile::decodeName(xdg);
    const QString home = homeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
}

// A folder on the way to the runtime folder that another user could swap for their own: they
// would get every launch link, or keep the client from starting.
void refuseUnsafeWay(const QString& dir, const QString& way)
{
    QString where;
    const QString problem = wayProblem(way, &where);
    if (problem.isEmpty())
        return;
    throw std::runtime_error(QStringLiteral(
        "%1 keeps its lock files in the folder %2, which cannot be used: the folder %3 on its way %4, so "
        "another user could put a folder of theirs in its place. Make every folder on that way yours "
        "or the system's, changeable by its owner alone (chmod go-w), or remove a link or folder "
        "someone else made there, or set XDG_RUNTIME_DIR to a private folder of yours; then start %1 "
        "again.")
                                 .arg(productName(), dir, where, problem)
                                 .toStdString());
}

} // namespace

QString userRuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // The session manager makes this folder per user and 0700. One that others may write in, or
    // swap for their own, is no place for our files: whoever creates them first gets the links.
    QString where;
    if (xdg.startsWith('/') && isOwnFolder(xdg, true) && wayProblem(QFile::decodeName(xdg), &where).isEmpty())
        return QFile::decodeName(xdg);

    const QString cache = cacheFolder();
    if (cache.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 cannot find your home folder for its lock files: HOME is not set "
                                                "and the user database has no home folder for you. Set HOME, then "
                                                "start %1 again.")
                                     .arg(productName())
                                     .toStdString());
    const QString dir = QStringLiteral("%1/ostrel-runtime-%2").arg(cache, machineName());
    // Before anything is made: nothing of ours goes into another user's folder.
    refuseUnsafeWay(dir, cache);
    if (!QDir().mkpath(cache))
        throw std::runtime_error(QStringLiteral("%1 cannot create its cache folder %2 for its lock files. Make sure "
                                                "your home folder can be written, then start %1 again.")
                                     .arg(productName(), cache)
                                     .toStdString());
    // Again, now that every folder on the way exists (mkpath follows the umask).
    refuseUnsafeWay(dir, cache);
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        refuseFolder(dir, QStringLiteral("it cannot be created (%1)").arg(errnoText(err)));
    }
    // Made by us just now or before; the check covers a folder made or changed by anyone else.
    const QString problem = privateFolderProblem(dir);
    if (!problem.isEmpty())
        refuseFolder(dir, problem);
    return dir;
}

int openRuntimeFile(const QString& path, int flags, QString* refused)
{
    refused->clear();
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            *refused = fileRefusal(path, QStringLiteral("it cannot be opened (%1)").arg(errnoText(err)));
        else if (err == ELOOP)
            *refused = fileRefusal(path, QStringLiteral("it is a symbolic link"));
        else if (err == EISDIR)
            *refused = fileRefusal(path, QStringLiteral("it is not a regular file"));
        errno = err;
        return -1;
    }
    // Checked on what was opened, not on the name: the name may be swapped in between.
    struct stat st { };
    QString problem;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        problem = QStringLiteral("it cannot be inspected (%1)").arg(errnoText(err));
    } else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("it belongs to another user");
    else if ((st.st_mode & 077) != 0)
        problem = QStringLiteral("other users may open it");
    if (problem.isEmpty())
        return fd;
    ::close(fd);
    *refused = fileRefusal(path, problem);
    errno = 0;
    return -1;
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
    QString refused;
    fd_ = platform::openRuntimeFile(path_, O_RDWR | O_CREAT, &refused);
    if (fd_ < 0) {
        const int err = errno;
        // Another user's lock we may not even open, in a folder we share: as a mutex of another
        // session, "running". In a folder only we can write in, no client of ours made it (a
        // leftover of a run as root, say), and "running" would keep every start out for good.
        if ((err == EACCES || err == EPERM) && !platform::privateFolderProblem(dir).isEmpty())
            throw AppAlreadyRunningException();
        if (!refused.isEmpty())
            throw std::runtime_error(refused.toStdString());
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
