#pragma once

// The gRPC half of our test meeting service: "clientService.clientService"
// over TLS on a loopback port of the system's choosing. Every method is served
// through one generic handler, so that faults can also produce reply bytes
// that a typed server could never write.

#include "testsvc/meeting_logic.h"
#include "testsvc/service_state.h"

#include <memory>
#include <string>

namespace grpc {
class Server;
class CallbackGenericService;
} // namespace grpc

namespace testsvc {

class GrpcServer {
public:
    // PEM texts of the server certificate (chain) and its key. Throws
    // std::runtime_error when the server cannot start.
    GrpcServer(ServiceState& state, const std::string& certPem, const std::string& keyPem,
        const std::string& address = "127.0.0.1:0");
    ~GrpcServer();
    GrpcServer(const GrpcServer&) = delete;
    GrpcServer& operator=(const GrpcServer&) = delete;

    int port() const { return port_; }
    std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    class Service;
    MeetingLogic logic_;
    std::unique_ptr<grpc::CallbackGenericService> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

} // namespace testsvc
