#pragma once

// Our test meeting service in one object: the shared state and the gRPC server
// over TLS, with the certificates of this build's test PKI. In-process tests
// make one per test; the testsvc program makes one for demos.

#include "testsvc/event_server.h"
#include "testsvc/grpc_server.h"
#include "testsvc/service_state.h"

#include <memory>
#include <string>

namespace testsvc {

// The test PKI of this build folder (tools/pki): $OSTREL_PKI_DIR, else the
// folder the build made.
std::string pkiDir();
// The PEM text of pkiDir()/<file>; throws std::runtime_error when missing.
std::string readPkiFile(const std::string& file);

class TestService {
public:
    // `serverCert` names the certificate/key pair of the test PKI to serve
    // with ("server", "server-ecdsa", "wrong-ca-server", "wrong-name", "expired").
    // The event server uses the same certificate unless `events` names another.
    // `grpcPort` 0 lets the system choose.
    explicit TestService(const std::string& serverCert = "server", EventServerOptions events = {}, int grpcPort = 0);
    ~TestService();

    ServiceState& state() { return state_; }
    int grpcPort() const { return grpcPort_; }
    std::string grpcTarget() const { return "127.0.0.1:" + std::to_string(grpcPort_); }
    EventServer& events() { return *events_; }
    // Stops the event server (every connection drops) and starts a fresh one,
    // on a new port unless the options fix it, which RoomInfo then names.
    void restartEvents();
    int eventPort() const { return events_->port(); }
    // An outage of the whole service: the gRPC server goes away and every
    // event connection drops; comeBack() serves gRPC again on the same port.
    void goAway();
    void comeBack();

    // A small world for demos and tests: room "room-1" ("Room One") and
    // "room-2", participant "alice" (token "alice-token", may promote, in both
    // rooms, with camera and audio streams) and "bob" (token "bob-token", in
    // room-1 only). Each room has a voice server of its own: room-1 the one
    // alice's audio URL names (kDemoVoicePort), room-2 the next port.
    void addDemoWorld();
    static constexpr int kDemoVoicePort = 9987;

private:
    ServiceState state_;
    std::string serverCert_;
    std::unique_ptr<GrpcServer> grpc_;
    int grpcPort_ = 0;
    std::unique_ptr<EventServer> events_;
    EventServerOptions eventOptions_;
};

} // namespace testsvc
