// testsvc: our test meeting service as a program, for demos and black-box
// tests. Serves the demo world on loopback until SIGINT or SIGTERM.
//   testsvc [--min-version N] [--demo] [--demo-step-ms N] [--relay-port N]
//           [--print-closes] [--grpc-port N] [--event-port N] [--event-host HOST:PORT]
//           [--stall-handshake] [--handshake-delay-ms N]
//           [--after-login HEX] [--close-after-login] [--crowd N] [--chatter-ms N]
//           [--chat-flood N] [--chat-flood-rate N] [--chat-flood-after-ms N]
//           [--chat-flood-text-bytes N] [--chat-flood-receivers N] [--chat-flood-receiver-bytes N]
//           [--hostile N --hostile-relay-port N [--hostile-after-ms N]]
//           [--chat-flood-end-guest ID]
// --demo brings the demo room to life (guests, a bot that joins, chats and
// leaves, a guest who welcomes each joining participant in the chat, printing
// "testsvc: demo greeted <user>"); --relay-port names the local relay that
// carries the demo guests' cameras, the screen one guest shares now and then
// (printing "testsvc: demo screen shared" and "... stopped") and the joining
// participant's own camera and screen (without it they are announced
// inactive); --print-closes prints each close frame an event stream receives;
// --crowd adds N guests to the room ahead of anyone joining, for clients in a
// large room; --chatter-ms has a demo guest write a chat line every N ms;
// --chat-flood (with --demo) has a demo guest write N lines at
// --chat-flood-rate lines a second (450 unless given), starting
// --chat-flood-after-ms (0 unless given) after the first participant has
// joined, printing "testsvc: chat flood started" and "testsvc: chat flood
// sent N"; --chat-flood-text-bytes fills each of those lines with words to N
// bytes (at most 16,000,000, so a line still fits an event frame);
// --chat-flood-receivers has each line name N receivers of
// --chat-flood-receiver-bytes letters each (0 unless given) besides the
// room, all of a line's receivers and text fitting an event frame;
// --chat-flood-end-guest has a guest of that id join right after the last
// line, so a test knows its client has read the whole flood once it shows
// the guest.
// --hostile (with --demo) has N participants join at once --hostile-after-ms
// (0 unless given) after the first participant has joined, each with a camera
// and a screen live on the relay at --hostile-relay-port, printing "testsvc:
// hostile joined N": with a relay that floods every stream it serves
// (testrelay --feed), what hostile senders bring a client.
// The rest script faults for process tests of a client: fixed ports (a
// restarted testsvc comes back on the same ones), the event address RoomInfo
// names, a TLS handshake that never completes or starts late, and raw bytes
// (given in hex) sent on every event connection right after its roster,
// optionally followed by closing it.
// The test PKI comes from $OSTREL_PKI_DIR or this build folder.
#include "platform/termination_signals.h"
#include "testsvc/demo_scenario.h"
#include "testsvc/test_service.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int minVersion = 0;
    bool demo = false;
    int demoStepMs = 3000;
    bool printCloses = false;
    int grpcPort = 0;
    int relayPort = 0;
    int crowd = 0;
    int chatterMs = 0;
    int floodLines = 0;
    int floodRate = 450;
    int floodAfterMs = 0;
    int floodTextBytes = 0;
    int floodReceivers = 0;
    int floodReceiverBytes = 0;
    int hostile = 0;
    int hostileRelayPort = 0;
    int hostileAfterMs = 0;
    std::string floodEndGuest;
    testsvc::EventServerOptions eventOptions;
    testsvc::EventFaults eventFaults;
    std::string eventHost;
    const auto port = [](const char* text) {
        const int p = std::atoi(text);
        return p > 0 && p < 65536 ? p : -1;
    };
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (!std::strcmp(argv[i], "--min-version") && i + 1 < argc) {
            minVersion = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--demo")) {
            demo = true;
        } else if (!std::strcmp(argv[i], "--demo-step-ms") && i + 1 < argc) {
            demoStepMs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--crowd") && i + 1 < argc) {
            crowd = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--chatter-ms") && i + 1 < argc) {
            chatterMs = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--chat-flood") && i + 1 < argc) {
            ok = (floodLines = std::atoi(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--chat-flood-rate") && i + 1 < argc) {
            ok = (floodRate = std::atoi(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--chat-flood-after-ms") && i + 1 < argc) {
            ok = (floodAfterMs = std::atoi(argv[++i])) >= 0;
        } else if (!std::strcmp(argv[i], "--chat-flood-text-bytes") && i + 1 < argc) {
            floodTextBytes = std::atoi(argv[++i]);
            ok = floodTextBytes > 0 && floodTextBytes <= 16000000;
        } else if (!std::strcmp(argv[i], "--chat-flood-receivers") && i + 1 < argc) {
            ok = (floodReceivers = std::atoi(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--chat-flood-receiver-bytes") && i + 1 < argc) {
            ok = (floodReceiverBytes = std::atoi(argv[++i])) >= 0 && floodReceiverBytes <= 1000;
        } else if (!std::strcmp(argv[i], "--hostile") && i + 1 < argc) {
            ok = (hostile = std::atoi(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--hostile-relay-port") && i + 1 < argc) {
            ok = (hostileRelayPort = port(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--hostile-after-ms") && i + 1 < argc) {
            ok = (hostileAfterMs = std::atoi(argv[++i])) >= 0;
        } else if (!std::strcmp(argv[i], "--chat-flood-end-guest") && i + 1 < argc) {
            floodEndGuest = argv[++i];
            ok = !floodEndGuest.empty();
        } else if (!std::strcmp(argv[i], "--print-closes")) {
            printCloses = true;
        } else if (!std::strcmp(argv[i], "--relay-port") && i + 1 < argc) {
            ok = (relayPort = port(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--grpc-port") && i + 1 < argc) {
            ok = (grpcPort = port(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--event-port") && i + 1 < argc) {
            ok = (eventOptions.port = port(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--event-host") && i + 1 < argc) {
            eventHost = argv[++i];
        } else if (!std::strcmp(argv[i], "--stall-handshake")) {
            eventOptions.stallHandshake = true;
        } else if (!std::strcmp(argv[i], "--handshake-delay-ms") && i + 1 < argc) {
            eventOptions.handshakeDelayMs = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--after-login") && i + 1 < argc) {
            const QByteArray hex(argv[++i]);
            eventFaults.afterLogin = QByteArray::fromHex(hex);
            ok = !eventFaults.afterLogin.isEmpty() && eventFaults.afterLogin.toHex() == hex.toLower();
        } else if (!std::strcmp(argv[i], "--close-after-login")) {
            eventFaults.closeAfterLogin = true;
        } else {
            ok = false;
        }
    }
    // Each receiver takes a tag and its length (one byte below 128, two from
    // there to 1000) besides its letters; the line's text and the rest of its
    // frame need the last few hundred.
    const int receiverOverhead = floodReceiverBytes < 128 ? 2 : 3;
    ok = ok
        && qint64(floodReceivers) * (receiverOverhead + floodReceiverBytes) + std::max(floodTextBytes, 100)
            <= 16 * 1024 * 1024 - 256
        && (hostile == 0) == (hostileRelayPort == 0);
    if (!ok) {
        std::fprintf(stderr,
            "usage: %s [--min-version N] [--demo] [--demo-step-ms N] [--relay-port N] [--print-closes] [--grpc-port "
            "N]\n"
            "       [--event-port N] [--event-host HOST:PORT] [--stall-handshake] [--handshake-delay-ms N]\n"
            "       [--after-login HEX] [--close-after-login] [--crowd N] [--chatter-ms N]\n"
            "       [--chat-flood N] [--chat-flood-rate N] [--chat-flood-after-ms N] [--chat-flood-text-bytes N]\n"
            "       [--chat-flood-receivers N] [--chat-flood-receiver-bytes N] [--chat-flood-end-guest ID]\n"
            "       [--hostile N --hostile-relay-port N [--hostile-after-ms N]]\n",
            argv[0]);
        return 2;
    }

    try {
        testsvc::TestService service("server", eventOptions, grpcPort);
        service.addDemoWorld();
        service.state().setMinClientVersion(minVersion);
        service.events().setFaults(eventFaults);
        if (!eventHost.empty()) {
            testsvc::Fault where;
            where.tcpHost = eventHost;
            service.state().setFault("RoomInfo", where);
        }
        testsvc::DemoScenario scenario(service.state(), demoStepMs);
        scenario.setRelayPort(relayPort);
        scenario.addCrowd(crowd);
        // A script that shows the chat waits for this line.
        QObject::connect(&scenario, &testsvc::DemoScenario::greeted, [](const QString& userId) {
            std::printf("testsvc: demo greeted %s\n", qPrintable(userId));
            std::fflush(stdout);
        });
        // A script that shows a shared screen waits for this line.
        QObject::connect(&scenario, &testsvc::DemoScenario::screenShared, [](bool on) {
            std::printf("testsvc: demo screen %s\n", on ? "shared" : "stopped");
            std::fflush(stdout);
        });
        // A test of a flooded client times its answers from these lines.
        QObject::connect(&scenario, &testsvc::DemoScenario::chatFloodStarted, [] {
            std::printf("testsvc: chat flood started\n");
            std::fflush(stdout);
        });
        QObject::connect(&scenario, &testsvc::DemoScenario::chatFloodSent, [](int count) {
            std::printf("testsvc: chat flood sent %d\n", count);
            std::fflush(stdout);
        });
        scenario.armChatFlood(floodLines, floodRate, floodAfterMs, floodTextBytes);
        scenario.setChatFloodReceivers(floodReceivers, floodReceiverBytes);
        // A benchmark measures before and after the hostile senders from this line.
        QObject::connect(&scenario, &testsvc::DemoScenario::hostileJoined, [](int count) {
            std::printf("testsvc: hostile joined %d\n", count);
            std::fflush(stdout);
        });
        scenario.armHostile(hostile, hostileRelayPort, hostileAfterMs);
        scenario.setChatFloodEndGuest(floodEndGuest);
        if (demo)
            scenario.start();
        if (demo && chatterMs > 0)
            scenario.startChatter(chatterMs);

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

        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

        // Base64 with its '+', '/' and '=' percent-encoded, as a web page would link it.
        const std::string token = QByteArray("alice-token").toBase64().toPercentEncoding().toStdString();
        std::printf("testsvc: gRPC listening on %s\n", service.grpcTarget().c_str());
        std::printf("testsvc: events listening on 127.0.0.1:%d\n", service.eventPort());
        std::printf(
            "testsvc: launch link https://127.0.0.1:%d/?roomId=room-1&token=%s\n", service.grpcPort(), token.c_str());
        if (demo && relayPort > 0) {
            std::printf("testsvc: demo cameras %s\n", qPrintable(testsvc::DemoScenario::guestCameraIds().join(' ')));
            std::printf("testsvc: demo screens %s\n", qPrintable(testsvc::DemoScenario::guestScreenId()));
        }
        if (demo)
            std::printf("testsvc: demo voice server 127.0.0.1:%d\n", testsvc::TestService::kDemoVoicePort);
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "testsvc: %s\n", e.what());
        return 1;
    }
}
