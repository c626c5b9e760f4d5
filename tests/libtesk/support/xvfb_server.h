#pragma once

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// An X server of the test's own: Xvfb reports its display number on a pipe
// (-displayfd), so tests running in parallel never race for one. start()
// points DISPLAY at it; call it before the application object exists.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool start(const char* screen = "1280x1024x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        // Generous: a loaded machine may take a while to start a server.
        while (poll(&p, 1, 30000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // For scenes judged by pixels: the xcb platform on this server, drawn by
    // Mesa's GL (the software scene graph draws no shaders and no video).
    // Before the application object exists.
    bool startForQuickScenes(const char* screen = "1280x1024x24")
    {
        if (!start(screen))
            return false;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_QUICK_BACKEND");
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        return true;
    }

private:
    pid_t pid_ = -1;
};
