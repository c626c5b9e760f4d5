#pragma once

#include <QByteArray>
#include <QString>

// Files that only this user may change: the update folder and what is run
// from it. Any other local user could otherwise swap a checked program for
// their own between the check and the start.
namespace platform {

// A folder (not a symlink) owned by this user; with requirePrivate also
// closed to group and others.
bool isOwnFolder(const QByteArray& path, bool requirePrivate);

// Why another user could put a folder of theirs in the place of one on the way
// to path, path included, or an empty text. The way is the one the kernel
// walks: links are followed, and the folders that hold them count too. Each
// folder on it must belong to this user or root and be changeable by its
// owner alone; each link must belong to this user or root. A sticky folder of
// this user's or root's (as /tmp) may be open to all: nobody else may rename
// or remove what others keep in it. What does not exist yet is not looked
// at. *where is set to the folder or link that fails.
QString wayProblem(const QString& path, QString* where);

// Why path is no private folder of this user (a symlink, another user's, open
// to group or others), or an empty text: the one check for a folder of
// private files, made by whoever writes, reads or removes them.
QString privateFolderProblem(const QString& path);

// Makes the folder (0700, parents as needed) unless it exists. Throws
// std::runtime_error when it cannot be made or is not a private folder of
// this user.
void ensurePrivateFolder(const QString& path);

// A program checked before it runs, held open by the descriptor it was read
// through: run by execPath() it is the bytes that were checked, whatever has
// been renamed over its name since.
class CheckedProgram {
public:
    CheckedProgram() = default;
    ~CheckedProgram();
    CheckedProgram(const CheckedProgram&) = delete;
    CheckedProgram& operator=(const CheckedProgram&) = delete;

    // The regular file at path, opened without following a symlink, must
    // belong to this user, be writable by nobody else and hash to
    // expectedSha256Hex (lower-case hex). Only then, and through the same open
    // file, it becomes executable by its owner. Returns why the file was
    // refused, or an empty text.
    QString open(const QString& path, const QByteArray& expectedSha256Hex);
    bool isOpen() const { return fd_ >= 0; }
    // The name a program started by this process runs the checked file by.
    QString execPath() const;
    void close();

private:
    int fd_ = -1;
};

// Writes a new file at path that only this user may read or write, in a
// private folder of this user; a file or a symlink already there is an error.
// Returns why it failed, or an empty text.
QString writePrivateFile(const QString& path, const QByteArray& data);

// Reads a file that writePrivateFile made and removes it. Anything else at
// path (a symlink, another user's file, one open to others, more than
// maxBytes, or any file in a folder that is not a private folder of this
// user) is refused and left alone: *refused says why. A missing file gives an
// empty result and an empty reason.
QByteArray takePrivateFile(const QString& path, qint64 maxBytes, QString* refused);

// Removes whatever is at path unread; true when something was there. In a
// folder that is not a private folder of this user nothing is removed:
// *refused says why.
bool discardPrivateFile(const QString& path, QString* refused);

} // namespace platform
