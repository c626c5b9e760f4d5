#pragma once

#include <QString>

namespace utils {

// The writable generic data location + "/" + appNameWithChannel
// (~/.local/share/ostrel for a production build). Nothing here creates folders.
QString appDataDir();
// appDataDir, then "/" + sub unless sub is empty.
QString appDataPath(const QString& sub);
// The folder of the running program file (the defaults files live beside it).
QString applicationDir();

} // namespace utils
