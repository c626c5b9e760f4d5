#include "utils/time_text.h"

#include <QTime>

namespace utils {

QString currentTimeString()
{
    return QTime::currentTime().toString(QStringLiteral("mm:ss:zzz"));
}

} // namespace utils
