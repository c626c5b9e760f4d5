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

namespace platform {

bool isOwnFolder(const QByteArray& path, bool requirePrivate)
{
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return !requirePrivate || (st.st_mode & 077) == 0;
}

void ensurePrivateFolder(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw std::runtime_error("cannot create the folder '" + parent.toStdString() + "'");
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the folder '" + path.toStdString() + "': " + std::strerror(errno));
    if (!isOwnFolder(native, true))
        throw std::runtime_error("the folder '" + path.toStdString() + "' is not a private folder of this user");
}

QString checkAndMakeExecutable(const QString& path, const QByteArray& expectedSha256Hex)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the file belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("the file is writable by others");

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("cannot read the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        hash.addData(buffer.constData(), static_cast<int>(n));
    }
    if (hash.result().toHex() != expectedSha256Hex)
        return QStringLiteral("the SHA-256 digest does not match");
    if (::fchmod(fd, S_IRUSR | S_IWUSR | S_IXUSR) != 0)
        return QStringLiteral("cannot make the file executable: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

} // namespace platform
