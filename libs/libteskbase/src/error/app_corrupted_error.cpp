/*
 * Takes no arguments: what() is a fixed English sentence, while title and text come from the
 * catalog.
 */
#include "error/app_corrupted_error.h"

#include <QCoreApplication>

namespace error {

AppCorruptedError::AppCorruptedError()
    : Error("The application seems to be corrupted. Please try reinstalling the application.",
        QCoreApplication::translate("app", "tr_error"), QCoreApplication::translate("app", "tr_app_corrupted"))
{
}

} // namespace error
