// Latency of one RoomList call with 100 rooms against our test meeting
// service on loopback TLS: a fresh stub per call (what the client does) and
// one cached stub, in the same run. Prints p50/p99 and the ratio.
#include "service/grpc_helpers.h"
#include "testsvc/test_service.h"
#include "types/certificates.h"

#include "clientService/clientService.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times the same RoomList request in two ways, once through callRoomList and once through a stub
// kept for the whole run, and compares the two sets of samples. Main first gives the test service
// 100 rooms and a token for a participant who holds them all, then warms up and takes one sample
// of each kind per pass. Samples are in microseconds, and percentiles() reduces each set to two
// figures. A failed cached call or a wrong room count ends the run with exit code 1 and no
// figures.
struct Percentiles {
    double p50, p99;
};

Percentiles percentiles(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    // Index into the sorted samples, rounded down and held to the last one: with 2000 samples p50
    // reads index 1000 and p99 index 1980. Needs at least one sample, as size() - 1 wraps on an
    // empty vector.
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    return { at(0.50), at(0.99) };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsvc::TestService service;
    testsvc::Participant p;
    p.userId = "bench";
    for (int i = 0; i < 100; ++i) {
        const std::string id = "room-" + std::to_string(i);
        service.state().addRoom(
            { id, "Room number " + std::to_string(i), "host" + std::to_string(i) + ".svc.test", true });
        p.rooms.insert(id);
    }
    service.state().addToken("bench-token", p);

    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = readCertificateFiles(caCertificateFiles(true));
    auto channel = grpc::CreateChannel(service.grpcTarget(), grpc::SslCredentials(tls));

    const int calls = 2000;
    // Warm up the connection and both paths.
    for (int i = 0; i < 100; ++i)
        callRoomList(channel, "bench-token");

    std::vector<double> perCall, cached;
    const auto stub = clientService::clientService::NewStub(channel);
    for (int i = 0; i < calls; ++i) {
        // Interleaved, so both see the same machine load.
        auto t0 = Clock::now();
        const auto r = callRoomList(channel, "bench-token");
        perCall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // Checked after the sample is taken, so the check costs no measured time.
        if (r.second.rooms().size() != 100)
            return 1;

        t0 = Clock::now();
        clientService::RoomListRequest req;
        req.mutable_accessinfo()->set_accesstoken("bench-token");
        clientService::RoomListReply reply;
        // A ClientContext serves one call only, and its deadline is a point in time rather than a
        // duration, so both are made anew in each pass and count towards the cached figure.
        grpc::ClientContext ctx;
        ctx.set_deadline(std::chrono::system_clock::now() + grpcCallTimeout);
        if (!stub->RoomList(&ctx, req, &reply).ok())
            return 1;
        cached.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const auto a = percentiles(perCall), b = percentiles(cached);
    std::printf("RoomList with 100 rooms, %d calls each, loopback TLS\n", calls);
    std::printf("stub per call   p50 %8.1f us   p99 %8.1f us\n", a.p50, a.p99);
    std::printf("cached stub     p50 %8.1f us   p99 %8.1f us\n", b.p50, b.p99);
    // Above 1 the fresh stub is slower: 300 us against 250 us prints 1.20.
    std::printf("ratio per-call/cached   p50 %.2f   p99 %.2f\n", a.p50 / b.p50, a.p99 / b.p99);
    return 0;
}
