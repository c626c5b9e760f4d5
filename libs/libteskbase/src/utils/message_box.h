#pragma once

#include <QString>

namespace utils {

// A warning box with one OK button; safe after the application object is gone
// and never blocks a headless run (see platform/message_box.h).
void showWarningBox(const QString& title, const QString& text);

} // namespace utils
