#pragma once

#include "xvfb_server.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>
#include <functional>

// The main() of a test whose windows need an X server of their own: `start`
// starts it (XvfbServer::start, startJoined or startForQuickScenes) before
// the application object exists, since Qt picks its display once; `ready`
// runs once the application does (resources, catalogs). The server outlives
// the test object and the application.
template <typename Test, typename Application = QGuiApplication>
int execOnXvfb(
    int argc, char** argv, const std::function<bool(XvfbServer&)>& start, const std::function<void()>& ready = {})
{
    XvfbServer xvfb;
    if (!start(xvfb)) {
        std::fprintf(stderr, "could not start the X server\n");
        return 1;
    }
    // Whatever the test's environment says: these windows are judged on that server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application app(argc, argv);
    if (ready)
        ready();
    Test test;
    return QTest::qExec(&test, argc, argv);
}
