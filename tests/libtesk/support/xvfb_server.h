#pragma once

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
        // The nested server first: it dies with an error when its host goes.
        stop(pid_);
        stop(hostPid_);
    }

    // dpi 0 leaves the server's default (Qt then reads about 100 from the
    // screen's size in millimetres).
    bool start(const char* screen = "1280x1024x24", int dpi = 0)
    {
        std::vector<std::string> args { "Xvfb", "-nolisten", "tcp", "-screen", "0", screen };
        addDpi(args, dpi);
        const std::string number = spawn(args, &pid_);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // Several screens joined into one desktop, each given as "WxH+X+Y".
    // Xvfb stacks all its screens at the origin, so a nested Xephyr (on an
    // Xvfb of its own) lays them out. Its RandR only knows the first screen,
    // so it is switched off and Qt takes the screens from Xinerama.
    bool startJoined(const std::vector<std::string>& screens, int dpi = 0)
    {
        const std::string host = spawn({ "Xvfb", "-nolisten", "tcp", "-screen", "0", "2048x2048x24" }, &hostPid_);
        if (host.empty())
            return false;
        std::vector<std::string> args { "Xephyr", "-nolisten", "tcp", "+xinerama", "-extension", "RANDR" };
        for (const auto& screen : screens) {
            args.push_back("-screen");
            args.push_back(screen + "x24");
        }
        addDpi(args, dpi);
        setenv("DISPLAY", (":" + host).c_str(), 1);
        const std::string number = spawn(args, &pid_);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // For scenes judged by pixels: the xcb platform on this server, drawn by
    // Mesa's GL or, with OSTREL_TEST_SCENE_GRAPH=software, as on a desktop
    // without OpenGL (a remote or virtual display): no GL on the X
    // connection, Qt Quick's software scene graph. Pixel tests run both ways
    // and expect the same picture. Before the application object exists.
    bool startForQuickScenes(const char* screen = "1280x1024x24")
    {
        if (!start(screen))
            return false;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (softwareSceneGraph()) {
            setenv("QT_XCB_GL_INTEGRATION", "none", 1);
            setenv("QT_QUICK_BACKEND", "software", 1);
        } else {
            unsetenv("QT_QUICK_BACKEND");
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        }
        return true;
    }

    static bool softwareSceneGraph()
    {
        const char* value = getenv("OSTREL_TEST_SCENE_GRAPH");
        return value && std::string(value) == "software";
    }
    // Appended to the names of saved pictures, so both runs can be looked at.
    static std::string sceneGraphSuffix() { return softwareSceneGraph() ? "_software" : ""; }

private:
    static void addDpi(std::vector<std::string>& args, int dpi)
    {
        if (dpi > 0) {
            args.push_back("-dpi");
            args.push_back(std::to_string(dpi));
        }
    }

    static void stop(pid_t pid)
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts an X server with -displayfd and returns its display number, or
    // an empty string.
    static std::string spawn(std::vector<std::string> args, pid_t* pid)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        args.insert(args.begin() + 1, { "-displayfd", std::to_string(fds[1]) });
        *pid = fork();
        if (*pid < 0)
            return {};
        if (*pid == 0) {
            close(fds[0]);
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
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
        return number;
    }

    pid_t pid_ = -1;
    pid_t hostPid_ = -1;
};
