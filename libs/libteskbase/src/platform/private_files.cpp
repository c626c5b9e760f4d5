/*
 * Keeps files that other users must not change, and checks programs before they are run. Folder
 * checks return a reason as text, with an empty text meaning no objection, and the functions that
 * write, take or discard a file begin with such a check on the containing folder. Files are opened
 * first and then examined through their descriptor, so a name that changes meanwhile cannot change
 * what was examined. CheckedProgram keeps that descriptor, and execPath() names it after a
 * successful open().
 */
#include "platform/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Reads errno, so it must come before any other call that could overwrite it.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Never follows a symlink: one in the folder's place could lead the files
// into a folder another user can change.
QString ownFolderProblem(const QByteArray& path, bool requirePrivate)
{
    // lstat looks at the link itself, so the link test below can see it; stat would report the
    // folder behind it.
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("cannot look at the folder: %1").arg(errnoText());
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("the folder is a symlink");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the folder belongs to another user");
    // 077 covers all rights of group and others: 0750 & 077 leaves 050 and is refused, 0700 leaves
    // 0 and passes.
    if (requirePrivate && (st.st_mode & 077) != 0)
        return QStringLiteral("the folder is open to others");
    return QString();
}

// Follows the kernel's rule of ".." after a link: the parent of the folder
// reached, not of the name written.
QByteArray parentOf(const QByteArray& folder)
{
    // "/home/u" has its last slash at 5 and gives "/home"; "/tmp" and "/" have it at 0 and give
    // "/", so the parent of the root is the root.
    const int slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

QString wayEntryProblem(const struct stat& st)
{
    const uid_t me = ::geteuid();
    // Nobody may change a link, but its owner may remove it from a sticky folder and make another.
    if (S_ISLNK(st.st_mode))
        return st.st_uid != me && st.st_uid != 0 ? QStringLiteral("is a link that belongs to another user") : QString();
    if (st.st_uid != me && st.st_uid != 0)
        return QStringLiteral("belongs to another user");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is not a folder");
    // The sticky bit excuses write access for others: a folder of mode 1777 passes, one of mode
    // 0775 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return QStringLiteral("may be changed by other users");
    return QString();
}

QString containingFolderProblem(const QString& path)
{
    return privateFolderProblem(QFileInfo(path).absolutePath());
}

// No folder, so no file in it: nothing to take or remove, and nothing refused.
bool containingFolderMissing(const QString& path)
{
    // Only ENOENT counts as missing. Any other failure gives false here, so that the folder check
    // that follows reports it.
    struct stat st { };
    return ::lstat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0 && errno == ENOENT;
}

} // namespace

QString wayProblem(const QString& path, QString* where)
{
    where->clear();
    QList<QByteArray> pending = QFile::encodeName(path).split('/');
    QByteArray current("/");
    struct stat st { };
    if (::stat("/", &st) != 0) {
        *where = QStringLiteral("/");
        return QStringLiteral("cannot be looked at: %1").arg(errnoText());
    }
    QString problem = wayEntryProblem(st);
    if (!problem.isEmpty()) {
        *where = QStringLiteral("/");
        return problem;
    }
    int links = 0;
    // current is a folder already checked and reached without links, and pending holds the names
    // still to walk from it. With /a/l/x and l pointing to ../b, the walk stands at /a when it
    // meets l, pending becomes "..", "b", "x", and it goes on through / to /b and /b/x.
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            current = parentOf(current);
            continue;
        }
        const QByteArray next = current == "/" ? "/" + name : current + '/' + name;
        if (::lstat(next.constData(), &st) != 0) {
            // Made later, by this user, and looked at again then.
            if (errno == ENOENT)
                return QString();
            *where = QFile::decodeName(next);
            return QStringLiteral("cannot be looked at: %1").arg(errnoText());
        }
        problem = wayEntryProblem(st);
        if (!problem.isEmpty()) {
            *where = QFile::decodeName(next);
            return problem;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        // The kernel's own limit on links in one lookup.
        if (++links > 40) {
            *where = QFile::decodeName(next);
            return QStringLiteral("leads through too many links");
        }
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(next.constData(), target.data(), size_t(target.size()));
        // readlink does not report truncation: a count equal to the buffer size may be a cut
        // target, so it is refused too.
        if (n < 0 || n >= target.size()) {
            *where = QFile::decodeName(next);
            return QStringLiteral("cannot be read as a link");
        }
        target.truncate(int(n));
        // A relative target is walked from the folder that holds the link, which current still
        // names; an absolute one starts again at the root. Its empty first part is skipped by the
        // loop.
        if (target.startsWith('/'))
            current = "/";
        pending = target.split('/') + pending;
    }
    return QString();
}

bool isOwnFolder(const QByteArray& path, bool requirePrivate)
{
    return ownFolderProblem(path, requirePrivate).isEmpty();
}

QString privateFolderProblem(const QString& path)
{
    return ownFolderProblem(QFile::encodeName(path), true);
}

void ensurePrivateFolder(const QString& path)
{
    // Only the parents are left to mkpath. The last folder is made by mkdir, so that it is closed
    // to others from its first moment.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create the folder '" + parent.toStdString() + "'");
    const QByteArray native = QFile::encodeName(path);
    // An existing entry of any kind gives EEXIST and is let through here; the check below then
    // decides whether it is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the folder '" + path.toStdString() + "': " + std::strerror(errno));
    const QString problem = privateFolderProblem(path);
    if (!problem.isEmpty())
        throw std::runtime_error(
            "the folder '" + path.toStdString() + "' is not a private folder of this user: " + problem.toStdString());
}

namespace {

// Closes the descriptor on every return path. A value of -1 means there is nothing to close.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

CheckedProgram::~CheckedProgram()
{
    close();
}

void CheckedProgram::close()
{
    // Resetting fd_ to -1 allows repeated calls and keeps the destructor from closing a number
    // that may since belong to another file.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QString CheckedProgram::open(const QString& path, const QByteArray& expectedSha256Hex)
{
    // The earlier program is dropped first, so after a refusal isOpen() is false and does not
    // speak for the old file.
    close();
    FdCloser file { ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) };
    if (file.fd < 0)
        return QStringLiteral("cannot open the file: %1").arg(errnoText());

    struct stat st { };
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the file belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("the file is writable by others");

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // Hashes in pieces of 64 KiB, so memory use does not grow with the file. An interrupted read
    // is repeated, and 0 marks the end.
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("cannot read the file: %1").arg(errnoText());
        if (n == 0)
            break;
        hash.addData(buffer.constData(), static_cast<int>(n));
    }
    // toHex() gives lower-case digits, so the same digest in upper case would not match.
    if (hash.result().toHex() != expectedSha256Hex)
        return QStringLiteral("the SHA-256 digest does not match");
    if (::fchmod(file.fd, S_IRUSR | S_IWUSR | S_IXUSR) != 0)
        return QStringLiteral("cannot make the file executable: %1").arg(errnoText());
    // Inherited by what this process starts: a script's interpreter opens its
    // script by that name only after the exec, when a close-on-exec
    // descriptor would already be gone.
    if (::fcntl(file.fd, F_SETFD, 0) != 0)
        return QStringLiteral("cannot keep the file open for the start: %1").arg(errnoText());
    // close() above left fd_ at -1, so the swap hands the descriptor to this object and leaves
    // file with -1, which its destructor ignores.
    std::swap(fd_, file.fd);
    return QString();
}

QString CheckedProgram::execPath() const
{
    // Needs a successful open() first. With descriptor 7 the result is /proc/self/fd/7; "self" is
    // whichever process looks it up, so it works in a child that inherited the descriptor under
    // the same number. The object must stay open until that child exists.
    Q_ASSERT(fd_ >= 0);
    return QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

QString writePrivateFile(const QString& path, const QByteArray& data)
{
    const QString folder = containingFolderProblem(path);
    if (!folder.isEmpty())
        return folder;
    // O_EXCL makes the call fail if the name exists in any form, so no earlier content or
    // permissions are taken over.
    FdCloser file { ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR) };
    if (file.fd < 0)
        return QStringLiteral("cannot create the file: %1").arg(errnoText());
    // write may accept only part: of 10 bytes with 4 written, the next pass offers the remaining 6
    // from offset 4. Empty data skips the loop and leaves an empty file.
    for (qint64 done = 0; done < data.size();) {
        const ssize_t n = ::write(file.fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The reason is built before unlink, which could change errno. The incomplete file is
            // then removed, so a later attempt is not stopped by O_EXCL.
            const QString reason = QStringLiteral("cannot write the file: %1").arg(errnoText());
            ::unlink(QFile::encodeName(path).constData());
            return reason;
        }
        done += n;
    }
    return QString();
}

QByteArray takePrivateFile(const QString& path, qint64 maxBytes, QString* refused)
{
    refused->clear();
    if (containingFolderMissing(path))
        return QByteArray();
    *refused = containingFolderProblem(path);
    if (!refused->isEmpty())
        return QByteArray();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the regular file
    // test then refuses it.
    FdCloser file { ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) };
    if (file.fd < 0) {
        if (errno != ENOENT)
            *refused = QStringLiteral("cannot open the file: %1").arg(errnoText());
        return QByteArray();
    }
    struct stat st { };
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        *refused = QStringLiteral("not a regular file");
    else if (st.st_uid != ::geteuid())
        *refused = QStringLiteral("the file belongs to another user");
    else if ((st.st_mode & 077) != 0)
        *refused = QStringLiteral("the file is open to others");
    else if (st.st_size > maxBytes)
        *refused = QStringLiteral("the file is too long");
    // Returning before the unlink is what leaves a refused file in place.
    if (!refused->isEmpty())
        return QByteArray();
    // The size was checked against maxBytes above, which bounds this allocation.
    QByteArray data(static_cast<int>(st.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(file.fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    data.truncate(static_cast<int>(done));
    ::unlink(native.constData());
    // An empty file gives the same result as a missing one: no data and no reason.
    return data;
}

bool discardPrivateFile(const QString& path, QString* refused)
{
    refused->clear();
    if (containingFolderMissing(path))
        return false;
    *refused = containingFolderProblem(path);
    if (!refused->isEmpty())
        return false;
    // unlink removes a symlink itself, never its target, so the entry needs no check of its own.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (errno != ENOENT)
        *refused = QStringLiteral("cannot remove the file: %1").arg(errnoText());
    return false;
}

} // namespace platform
