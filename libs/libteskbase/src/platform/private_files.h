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

// Makes the folder (0700, parents as needed) unless it exists. Throws
// std::runtime_error when it cannot be made or is not a private folder of
// this user.
void ensurePrivateFolder(const QString& path);

// The regular file at path, opened without following a symlink, must belong
// to this user, be writable by nobody else and hash to expectedSha256Hex
// (lower-case hex). Only then, and through the same open file, it becomes
// executable by its owner. Returns why the file was refused, or an empty text.
QString checkAndMakeExecutable(const QString& path, const QByteArray& expectedSha256Hex);

} // namespace platform
