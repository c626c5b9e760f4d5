/*
 * Reads on/off switches from environment variables; the whole value is compared, so "on" with a
 * trailing space is false.
 */
#include "utils/environment.h"

#include <QByteArray>
#include <QtGlobal>

namespace utils {

bool isEnvFlagSet(const char* name)
{
    const QByteArray value = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("0");
    const QByteArray lower = value.toLower();
    return lower == "true" || lower == "on" || value == "1";
}

} // namespace utils
