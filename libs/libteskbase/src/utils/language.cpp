/*
 * Picks the default language from the system locale's language alone, so Austrian German also
 * gives "de".
 */
#include "utils/language.h"

#include <QHash>
#include <QLocale>

namespace utils {

QString systemLanguageCode()
{
    static const QHash<QLocale::Language, QString> table { { QLocale::German, QStringLiteral("de") } };
    return table.value(QLocale::system().language(), QStringLiteral("en"));
}

} // namespace utils
