/*
 * Keeps the caller's technical message as what() and looks up the user's title and text itself.
 */
#include "error/app_already_running_error.h"

#include <QCoreApplication>

namespace error {

AppAlreadyRunningError::AppAlreadyRunningError(const std::string& what)
    : Error(what, QCoreApplication::translate("app", "tr_error"),
        QCoreApplication::translate("app", "tr_app_already_running"))
{
}

} // namespace error
