/*
 * Pairs the caller's message for the log with a title and text looked up by key.
 */
#include "error/app_not_responding_error.h"

#include <QCoreApplication>

namespace error {

AppNotRespondingError::AppNotRespondingError(const std::string& what)
    : Error(what, QCoreApplication::translate("app", "tr_error"),
        QCoreApplication::translate("app", "tr_app_not_responding"))
{
}

} // namespace error
