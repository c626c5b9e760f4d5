#include "platform/debugger.h"

#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void debugOutput(const std::string& utf8Line)
{
    const char* path = std::getenv("OSTREL_DEBUG_OUTPUT_FILE");
    if (!path || !*path)
        return;
    // One write with O_APPEND per line: lines of several threads never mix,
    // as the system serialises debugger output on Windows.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* p = utf8Line.data();
    std::size_t left = utf8Line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool isDebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

void debugBreak()
{
    std::raise(SIGTRAP);
}

} // namespace platform
