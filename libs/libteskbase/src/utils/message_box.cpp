/*
 * Forwards the warning box to the platform layer, which shows it.
 */
#include "utils/message_box.h"

#include "platform/message_box.h"

namespace utils {

void showWarningBox(const QString& title, const QString& text)
{
    platform::showWarningBox(title, text);
}

} // namespace utils
