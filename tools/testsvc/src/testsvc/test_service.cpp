/*
 * Runs a gRPC server and an event server over one shared ServiceState, which outlives both, so
 * rooms, tokens and faults survive a restart of either. The state also links the two: it holds the
 * event server's port and a raw pointer to it as the sink for broadcasts. Whoever replaces the
 * event server must therefore clear the sink first and publish the new port and pointer
 * afterwards.
 */
#include "testsvc/test_service.h"

#include "clientService/clientService.pb.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsvc {

std::string pkiDir()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("OSTREL_PKI_DIR"); env && *env)
        return env;
    return OSTREL_DEFAULT_PKI_DIR;
}

std::string readPkiFile(const std::string& file)
{
    const std::string path = pkiDir() + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("test PKI file missing: " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TestService::TestService(const std::string& serverCert, EventServerOptions events, int grpcPort)
    : serverCert_(serverCert)
    , grpc_(std::make_unique<GrpcServer>(state_, readPkiFile(serverCert + ".crt"), readPkiFile(serverCert + ".key"),
          "127.0.0.1:" + std::to_string(grpcPort)))
    , grpcPort_(grpc_->port())
{
    // "server" here means the same pair as gRPC: with serverCert "expired", the event server gets
    // "expired" too.
    if (events.cert == "server")
        events.cert = serverCert;
    eventOptions_ = events;
    events_ = std::make_unique<EventServer>(state_, eventOptions_);
    state_.setEventPort(events_->port());
    state_.setEventSink(events_.get());
}

void TestService::restartEvents()
{
    state_.setEventSink(nullptr);
    // Destroyed before its successor is built, since a port fixed by the options cannot be bound
    // twice.
    events_.reset();
    events_ = std::make_unique<EventServer>(state_, eventOptions_);
    state_.setEventPort(events_->port());
    state_.setEventSink(events_.get());
}

void TestService::goAway()
{
    grpc_.reset();
    restartEvents();
}

void TestService::comeBack()
{
    // Does nothing while gRPC is still up, so a call without goAway() is harmless.
    if (grpc_)
        return;
    grpc_ = std::make_unique<GrpcServer>(state_, readPkiFile(serverCert_ + ".crt"), readPkiFile(serverCert_ + ".key"),
        "127.0.0.1:" + std::to_string(grpcPort_));
}

TestService::~TestService()
{
    // No broadcasts into a server that is going away.
    state_.setEventSink(nullptr);
    // Explicit, because members die in reverse order of declaration, which would take events_
    // before grpc_.
    grpc_.reset();
    events_.reset();
}

void TestService::addDemoWorld()
{
    state_.addRoom({ "room-1", "Room One", "127.0.0.1", true });
    Room two { "room-2", "Room Two", "127.0.0.1", true };
    // 9987 + 1 = 9988; room-1 keeps voicePort 0, so alice's URL applies there unchanged.
    two.voicePort = kDemoVoicePort + 1;
    state_.addRoom(two);

    Participant alice;
    alice.userId = "alice";
    alice.displayName = "Alice Example";
    alice.initials = "AE";
    alice.city = "Graz";
    alice.admin = true;
    alice.promote = true;
    alice.rooms = { "room-1", "room-2" };
    // The two trailing flags are active and upstream.
    alice.streams = { { "cam", clientService::VIDEO_FACE, "https://127.0.0.1:4433/alice-cam", true, true },
        { "voice", clientService::AUDIO, "voice://127.0.0.1:" + std::to_string(kDemoVoicePort) + "/alice-voice", true,
            true } };
    state_.addToken("alice-token", alice);

    Participant bob;
    bob.userId = "bob";
    bob.displayName = "Bob Example";
    bob.initials = "BE";
    bob.city = "Linz";
    bob.rooms = { "room-1" };
    bob.streams = { { "cam", clientService::VIDEO_FACE, "https://127.0.0.1:4433/bob-cam", true, true } };
    state_.addToken("bob-token", bob);
}

} // namespace testsvc
