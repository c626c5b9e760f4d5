#pragma once

// Under AddressSanitizer most of a process's resident memory is the
// sanitizer's own (shadow memory, and a quarantine of freed blocks that holds
// up to 256 MiB), so bounds on what a process holds say nothing there: such
// bounds are checked in the ordinary build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memoryIsTheSanitizers = true;
#else
constexpr bool memoryIsTheSanitizers = false;
#endif
