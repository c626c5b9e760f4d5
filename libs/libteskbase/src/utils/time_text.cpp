/*
 * Reads two clocks: local time as text without the hour, and steady time in whole milliseconds,
 * fractions dropped.
 */
#include "utils/time_text.h"

#include <QTime>

#include <chrono>

namespace utils {

QString currentTimeString()
{
    return QTime::currentTime().toString(QStringLiteral("mm:ss:zzz"));
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace utils
