/*
 * Turns version text into two 16-bit numbers and back; a part that is no number becomes 0.
 */
#include "updater/update_version.h"

#include <QStringList>

namespace {

quint16 low16(const QString& part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    // Larger values wrap: "70000" gives 4464, "-1" gives 65535.
    return ok ? static_cast<quint16>(static_cast<quint32>(value) & 0xffffu) : 0;
}

} // namespace

UpdateVersion UpdateVersion::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // A missing part reads as empty text, so "7" becomes 7.0.
    return UpdateVersion(low16(parts.value(0)), low16(parts.value(1)));
}

QString UpdateVersion::text() const
{
    return QStringLiteral("%1.%2").arg(major_).arg(build_);
}

std::ostream& operator<<(std::ostream& os, const UpdateVersion& version)
{
    return os << version.major() << '.' << version.build();
}
