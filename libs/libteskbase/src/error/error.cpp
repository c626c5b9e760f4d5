/*
 * Stores the technical message in std::runtime_error and the user's texts beside it.
 */
#include "error/error.h"

namespace error {

Error::Error(const std::string& what, const QString& title, const QString& text)
    : std::runtime_error(what)
    , title_(title)
    , text_(text)
{
}

} // namespace error
