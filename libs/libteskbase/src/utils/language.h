#pragma once

#include <QString>

namespace utils {

// "de" on a German system locale, "en" otherwise: the language used when the
// user has chosen none.
QString systemLanguageCode();

} // namespace utils
