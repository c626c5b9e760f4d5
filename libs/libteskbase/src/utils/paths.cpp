/*
 * Builds paths below the per-channel data folder and finds the folder of the running program.
 */
#include "utils/paths.h"

#include "utils/build_info.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace utils {

QString appDataDir()
{
    return QStringLiteral("%1/%2").arg(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), appNameWithChannel());
}

QString appDataPath(const QString& sub)
{
    // Without this case an empty sub would leave a trailing slash.
    if (sub.isEmpty())
        return appDataDir();
    return appDataDir() + QLatin1Char('/') + sub;
}

QString applicationDir()
{
    // The fallback below resolves the link to the real program file, then drops the file name.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists Qt only warns; the kernel knows.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace utils
