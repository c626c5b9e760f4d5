#pragma once

#include <QString>

namespace platform {

// A warning box with one OK button, usable after the application object is
// gone. It never blocks where nobody can answer it:
//  1. "<title>: <text>" always goes to stderr;
//  2. with OSTREL_TEST_MSGBOX_FILE set, "title\ttext\n" is appended to that
//     file and nothing is shown (tests read it);
//  3. otherwise a real box only when a display is usable (not the offscreen
//     or minimal platform, and an X display that accepts a connection, or a
//     Wayland socket), with a temporary QApplication when none exists.
void showWarningBox(const QString& title, const QString& text);

// Whether a window could be shown right now (the checks of step 3).
bool displayUsable();

} // namespace platform
