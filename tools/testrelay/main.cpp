// testrelay: our test media relay as a program, for the demo and black-box
// tests. Serves on 127.0.0.1 until SIGINT or SIGTERM.
//   testrelay [--port N] [--relay-ping-ms N] [--no-gating]
// Port 0 takes an ephemeral port; the program prints "listening on <port>"
// once it accepts connections. The test PKI comes from $OSTREL_PKI_DIR or this
// build folder.
#include "platform/termination_signals.h"
#include "testrelay/test_relay.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int port = 8888;
    testrelay::RelayOptions options;
    // Nobody reads the records of a relay in its own process.
    options.recordFrames = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--relay-ping-ms") && i + 1 < argc) {
            options.pingIntervalMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--no-gating")) {
            options.keyframeGating = false;
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--relay-ping-ms N] [--no-gating]\n", argv[0]);
            return 2;
        }
    }
    try {
        testrelay::TestRelay relay(options);
        if (port < 0 || port > 65535 || !relay.listen(static_cast<quint16>(port))) {
            std::fprintf(stderr, "testrelay: cannot listen on port %d\n", port);
            return 1;
        }
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);
        std::printf("listening on %d\n", relay.port());
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "testrelay: %s\n", e.what());
        return 1;
    }
}
