// testrelay: our test media relay as a program, for the demo and black-box
// tests. Serves on 127.0.0.1 until SIGINT or SIGTERM.
//   testrelay [--port N] [--relay-ping-ms N] [--no-gating] [--log-connections] [--log-requests]
//             [--status created|delayed|never] [--status-delay-ms N]
//             [--misbehave garbage|silent-tls|created-garbage]
//             [--feed FILE [--feed-ms N [--feed-burst N]] [--feed-count N]]
// Port 0 takes an ephemeral port; the program prints "listening on <port>"
// once it accepts connections, and with --log-connections "connection <id>"
// for each connection it accepts; with --log-requests "request <id> <stream
// id>" for each stream request, so that a client's reconnects can be counted.
// --feed sends the frames of FILE (see readFeed) to every stream request, from
// the request on, every N ms or, by default, as fast as the client takes them. The test PKI comes from
// $OSTREL_PKI_DIR or this build folder.
#include "platform/termination_signals.h"
#include "testrelay/test_relay.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const std::map<std::string, testrelay::StatusPolicy> kStatuses = {
    { "created", testrelay::StatusPolicy::Created },
    { "delayed", testrelay::StatusPolicy::Delayed },
    { "never", testrelay::StatusPolicy::Never },
};

const std::map<std::string, testrelay::Misbehaviour> kMisbehaviours = {
    { "garbage", testrelay::Misbehaviour::Garbage },
    { "silent-tls", testrelay::Misbehaviour::SilentTls },
    { "created-garbage", testrelay::Misbehaviour::CreatedThenGarbage },
};

// A whole non-negative number, or -1.
int count(const char* text)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return *text && !*end && n >= 0 && n <= 3600000 ? static_cast<int>(n) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int port = 8888;
    testrelay::RelayOptions options;
    // Nobody reads the records of a relay in its own process.
    options.recordFrames = false;
    bool logConnections = false;
    bool logRequests = false;
    const char* feedPath = nullptr;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--relay-ping-ms") && hasValue) {
            options.pingIntervalMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--no-gating")) {
            options.keyframeGating = false;
        } else if (!std::strcmp(argv[i], "--log-connections")) {
            logConnections = true;
        } else if (!std::strcmp(argv[i], "--log-requests")) {
            logRequests = true;
        } else if (!std::strcmp(argv[i], "--status") && hasValue) {
            const auto it = kStatuses.find(argv[++i]);
            ok = it != kStatuses.end();
            if (ok)
                options.status = it->second;
        } else if (!std::strcmp(argv[i], "--status-delay-ms") && hasValue) {
            options.statusDelayMs = count(argv[++i]);
            ok = options.statusDelayMs >= 0;
        } else if (!std::strcmp(argv[i], "--misbehave") && hasValue) {
            const auto it = kMisbehaviours.find(argv[++i]);
            ok = it != kMisbehaviours.end();
            if (ok)
                options.misbehaviour = it->second;
        } else if (!std::strcmp(argv[i], "--feed") && hasValue) {
            feedPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--feed-ms") && hasValue) {
            options.feedIntervalMs = count(argv[++i]);
            ok = options.feedIntervalMs >= 0;
        } else if (!std::strcmp(argv[i], "--feed-burst") && hasValue) {
            options.feedBurst = count(argv[++i]);
            ok = options.feedBurst >= 0;
        } else if (!std::strcmp(argv[i], "--feed-count") && hasValue) {
            options.feedLimit = count(argv[++i]);
            ok = options.feedLimit >= 0;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr,
            "usage: %s [--port N] [--relay-ping-ms N] [--no-gating] [--log-connections] [--log-requests]\n"
            "       [--status created|delayed|never] [--status-delay-ms N]\n"
            "       [--misbehave garbage|silent-tls|created-garbage]\n"
            "       [--feed FILE [--feed-ms N [--feed-burst N]] [--feed-count N]]\n",
            argv[0]);
        return 2;
    }
    try {
        if (feedPath)
            options.feed = testrelay::readFeed(QString::fromLocal8Bit(feedPath));
        testrelay::TestRelay relay(options);
        if (logConnections)
            QObject::connect(&relay, &testrelay::TestRelay::connectionAccepted, [](int id) {
                std::printf("connection %d\n", id);
                std::fflush(stdout);
            });
        if (logRequests)
            QObject::connect(&relay, &testrelay::TestRelay::requestReceived, [&relay](int id) {
                std::printf("request %d %s\n", id, relay.record(id).streamId.c_str());
                std::fflush(stdout);
            });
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
