/*
 * Takes each call as raw bytes through gRPC's generic callback API, lets MeetingLogic answer it,
 * and writes the resulting Outcome back. Service picks a reactor from the call's path; the reactor
 * then lives on its own through gRPC's callbacks and deletes itself in OnDone. A CallReactor keeps
 * a reference to the MeetingLogic inside GrpcServer, so the server is shut down before that member
 * goes.
 */
#include "testsvc/grpc_server.h"

#include <grpcpp/alarm.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <stdexcept>

namespace testsvc {

namespace {

const std::string kServicePrefix = "/clientService.clientService/";

// One call: read the one request, let the logic answer, wait out an injected
// delay on an alarm (never blocking gRPC's threads), then write and finish.
class CallReactor : public grpc::ServerGenericBidiReactor {
public:
    CallReactor(MeetingLogic& logic, std::string method)
        : logic_(logic)
        , method_(std::move(method))
    {
        StartRead(&request_);
    }

    // Without a message (ok is false, as when the client closes its side first) there is nothing
    // to hand to the logic, so the call ends here.
    void OnReadDone(bool ok) override
    {
        if (!ok) {
            Finish(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
            return;
        }
        std::vector<grpc::Slice> slices;
        std::string bytes;
        // A message may be spread over several slices, while protobuf's ParseFromString wants one
        // contiguous string.
        if (request_.Dump(&slices).ok()) {
            for (const auto& s : slices)
                bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
        }
        outcome_ = logic_.handle(method_, bytes);
        if (outcome_.delayMs > 0) {
            // Set returns at once. The callback gets true when the delay has passed and false when
            // the alarm was cancelled; either way the call is finished exactly once.
            alarm_.Set(
                std::chrono::system_clock::now() + std::chrono::milliseconds(outcome_.delayMs), [this](bool fired) {
                    if (fired)
                        respond();
                    else
                        Finish(grpc::Status(grpc::StatusCode::CANCELLED, "call cancelled"));
                });
            return;
        }
        respond();
    }

    void OnWriteDone(bool) override { }
    // Cancelling a pending alarm runs its callback with false, so an abandoned call ends now and
    // not after its full delay.
    void OnCancel() override { alarm_.Cancel(); }
    void OnDone() override { delete this; }

private:
    void respond()
    {
        if (!outcome_.status.ok()) {
            Finish(outcome_.status);
            return;
        }
        grpc::Slice slice(outcome_.reply);
        // The buffer is a member because the write goes on after respond() returns.
        reply_ = grpc::ByteBuffer(&slice, 1);
        StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
    }

    MeetingLogic& logic_;
    std::string method_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer reply_;
    Outcome outcome_;
    grpc::Alarm alarm_;
};

class UnimplementedReactor : public grpc::ServerGenericBidiReactor {
public:
    UnimplementedReactor() { Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "")); }
    void OnDone() override { delete this; }
};

} // namespace

class GrpcServer::Service : public grpc::CallbackGenericService {
public:
    explicit Service(MeetingLogic& logic)
        : logic_(logic)
    {
    }
    // The prefix is cut off, so "/clientService.clientService/Ping" reaches the logic as "Ping". A
    // path shorter than the prefix compares unequal and is refused as well.
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override
    {
        const std::string& path = ctx->method();
        if (path.compare(0, kServicePrefix.size(), kServicePrefix) != 0)
            return new UnimplementedReactor;
        return new CallReactor(logic_, path.substr(kServicePrefix.size()));
    }

private:
    MeetingLogic& logic_;
};

GrpcServer::GrpcServer(
    ServiceState& state, const std::string& certPem, const std::string& keyPem, const std::string& address)
    : logic_(state)
    , service_(std::make_unique<Service>(logic_))
{
    grpc::SslServerCredentialsOptions tls;
    // The pair takes the private key first, then the certificate chain.
    tls.pem_key_cert_pairs.push_back({ keyPem, certPem });
    grpc::ServerBuilder builder;
    // With port 0 in the address the system chooses one, and BuildAndStart stores it in port_.
    builder.AddListeningPort(address, grpc::SslServerCredentials(tls), &port_);
    builder.RegisterCallbackGenericService(service_.get());
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0)
        throw std::runtime_error("test meeting service could not listen on " + address);
}

GrpcServer::~GrpcServer()
{
    // Calls still waiting on an injected delay are cancelled, not awaited.
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    server_->Wait();
}

} // namespace testsvc
