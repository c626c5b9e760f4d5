#pragma once

namespace utils {

// Gives the process a console when asked (create) or inherits the parent's,
// then reopens the standard streams on it. Called once by the entry point,
// before any other thread exists. Failures are logged, never thrown.
void attachOrCreateConsole(bool create);

// The updater's variant: attach to the parent's console if there is one.
void attachToConsoleIfAny();

} // namespace utils
