// testsvc: our test meeting service as a program, for demos and black-box
// tests. Serves the demo world on loopback until SIGINT or SIGTERM.
//   testsvc [--min-version N] [--demo] [--demo-step-ms N] [--print-closes]
// --demo brings the demo room to life (guests, a bot that joins, chats and
// leaves); --print-closes prints each close frame an event stream receives.
// The test PKI comes from $OSTREL_PKI_DIR or this build folder.
#include "testsvc/demo_scenario.h"
#include "testsvc/test_service.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int minVersion = 0;
    bool demo = false;
    int demoStepMs = 3000;
    bool printCloses = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--min-version") && i + 1 < argc) {
            minVersion = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--demo")) {
            demo = true;
        } else if (!std::strcmp(argv[i], "--demo-step-ms") && i + 1 < argc) {
            demoStepMs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--print-closes")) {
            printCloses = true;
        } else {
            std::fprintf(stderr, "usage: %s [--min-version N] [--demo] [--demo-step-ms N] [--print-closes]\n", argv[0]);
            return 2;
        }
    }

    try {
        testsvc::TestService service;
        service.addDemoWorld();
        service.state().setMinClientVersion(minVersion);
        testsvc::DemoScenario scenario(service.state(), demoStepMs);
        if (demo)
            scenario.start();

        // Close frames, as black-box tests of a client see them: one line each.
        QTimer closeReporter;
        std::size_t closesPrinted = 0;
        QObject::connect(&closeReporter, &QTimer::timeout, [&] {
            std::size_t seen = 0;
            for (const auto& c : service.events().connections()) {
                for (const auto& f : c.frames) {
                    if (f.kind != "close" || ++seen <= closesPrinted)
                        continue;
                    std::printf("testsvc: close frame user=%s reason=%d\n", c.userId.c_str(), f.closeReason);
                    closesPrinted = seen;
                }
            }
            std::fflush(stdout);
        });
        if (printCloses)
            closeReporter.start(50);

        if (::pipe(signalPipe) != 0)
            return 1;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

        // Base64 with its '+', '/' and '=' percent-encoded, as a web page would link it.
        const std::string token = QByteArray("alice-token").toBase64().toPercentEncoding().toStdString();
        std::printf("testsvc: gRPC listening on %s\n", service.grpcTarget().c_str());
        std::printf("testsvc: events listening on 127.0.0.1:%d\n", service.eventPort());
        std::printf(
            "testsvc: launch link https://127.0.0.1:%d/?roomId=room-1&token=%s\n", service.grpcPort(), token.c_str());
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "testsvc: %s\n", e.what());
        return 1;
    }
}
