// A join burst on the participant event stream: our test service sends 1,000
// participant updates (3 streams each) in one write; we time from that write
// to the last userUpdate delivered on the main thread, through TLS, framing,
// parsing, mapping and the queued signal. Prints the time and updates/s.
#include "bench_figures.h"
#include "service/service_handler.h"
#include "service/service_timings.h"
#include "service/user_stream_service.h"
#include "testsvc/event_worker.h"
#include "testsvc/test_service.h"
#include "types/certificates.h"
#include "types/meta_types.h"

#include "clientService/clientService.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// Runs the test service in this process, builds the burst once, and times seven rounds of sending
// it to a connected UserStreamService. The handler's factory creates that service and hooks its
// signals to lambdas that set connected and count into received. Main sends only once connected is
// true, then pumps events until the count is full. The handler is stopped at the end, before the
// locals those lambdas refer to go away.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Queued signals copy their arguments through the meta-type system, so the types must be
    // registered before a signal carrying them is emitted; Qt drops a queued call whose argument
    // type it does not know.
    registerSharedMetaTypes();
    qRegisterMetaType<ServiceError::Code>("ServiceError::Code");

    testsvc::TestService service;
    service.addDemoWorld();
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = readCertificateFiles(caCertificateFiles(true));
    auto channel = grpc::CreateChannel(service.grpcTarget(), grpc::SslCredentials(tls));

    constexpr int kUpdates = 1000;
    int received = 0;
    bool connected = false;
    QElapsedTimer clock;
    ServiceHandler handler(
        "userService",
        [&] {
            auto* s = new UserStreamService(channel, "*.svc.test", "alice-token", "room-1");
            QObject::connect(s, &UserStreamService::statusChanged, &app, [&](bool c) { connected = c; });
            // With app as the context object the lambda runs on the main thread, so received needs
            // no lock. The prefix keeps updates about other participants out of the count.
            QObject::connect(
                s, &UserStreamService::userUpdate, &app, [&](QString id, UserInfo, QList<MediaStreamInfo>) {
                    if (id.startsWith("burst-"))
                        ++received;
                });
            return s;
        },
        [](QObject* o) { emit static_cast<UserStreamService*>(o)->shutdownSignal(ShutdownReason::Quitting); });
    handler.setValid(true);
    while (!connected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    // Built ahead of the clock, so making and framing the messages is not timed. Each update gets
    // its own frame, and the frames are joined into one buffer that every round sends again.
    QByteArray burst;
    for (int i = 0; i < kUpdates; ++i) {
        testsvc::Participant p;
        p.userId = "burst-" + std::to_string(i);
        p.displayName = "Participant number " + std::to_string(i);
        p.initials = "PN";
        p.city = "Graz";
        p.streams = { { "cam", clientService::VIDEO_FACE, "https://relay.svc.test:4433/cam-" + std::to_string(i), true,
                          false },
            { "screen", clientService::VIDEO_SCREEN, "https://relay.svc.test:4433/scr-" + std::to_string(i), false,
                false },
            { "voice", clientService::AUDIO, "voice://voice.svc.test:9987/v" + std::to_string(i), true, false } };
        burst += testsvc::frameEvent(testsvc::userUpdateEvent(p, false));
    }

    std::vector<double> ms;
    for (int round = 0; round < 7; ++round) {
        // Reset before the write, with no events processed in between, so an update of this round
        // cannot be lost from the count.
        received = 0;
        clock.start();
        service.events().sendRawToAll(burst);
        while (received < kUpdates)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // Nanoseconds to milliseconds: 12,500,000 ns is stored as 12.5.
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "event stream burst: %d participant updates (3 streams each), %d bytes in one write\n", kUpdates, burst.size());
    std::printf(
        "write to last userUpdate on the main thread: best %.1f ms, median %.1f ms\n", ms.front(), bench::median(ms));
    // The median is in milliseconds, hence the division by 1000: 20 ms for 1000 updates prints
    // 50000.
    std::printf("updates per second (median): %.0f\n", kUpdates / (bench::median(ms) / 1000.0));

    handler.setValid(false);
    while (handler.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return 0;
}
