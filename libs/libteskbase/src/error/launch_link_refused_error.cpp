/*
 * Only the title is translated; the text is a fixed English sentence with the reason inserted.
 */
#include "error/launch_link_refused_error.h"

#include <QCoreApplication>

namespace error {

LaunchLinkRefusedError::LaunchLinkRefusedError(const std::string& what, const QString& reason)
    : Error(what, QCoreApplication::translate("app", "tr_error"),
        QStringLiteral("This launch link cannot be used: %1.").arg(reason))
{
}

} // namespace error
