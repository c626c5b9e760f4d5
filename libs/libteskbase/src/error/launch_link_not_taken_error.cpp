/*
 * Leaves what() to the caller and takes both user texts from the "app" translation context.
 */
#include "error/launch_link_not_taken_error.h"

#include <QCoreApplication>

namespace error {

LaunchLinkNotTakenError::LaunchLinkNotTakenError(const std::string& what)
    : Error(
        what, QCoreApplication::translate("app", "tr_error"), QCoreApplication::translate("app", "tr_link_not_taken"))
{
}

} // namespace error
