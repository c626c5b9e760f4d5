#pragma once

// The participant event stream of our test meeting service: TLS on a loopback
// port, 4-byte framing, the login frame first, then welcome, roster, pongs and
// the broadcasts that the gRPC calls cause. Runs on a thread of its own, so
// tests may block their main thread (in remote calls) without stalling it.

#include "testsvc/event_types.h"
#include "testsvc/service_state.h"

#include <QByteArray>

#include <vector>

class QThread;

namespace testsvc {

class EventWorker;

class EventServer : public EventSink {
public:
    EventServer(ServiceState& state, EventServerOptions options = {});
    ~EventServer() override;
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    int port() const { return port_; }

    // Thread-safe; take effect on the server's thread right after the call.
    void setFaults(const EventFaults& faults);
    void sendRawToAll(const QByteArray& bytes);
    void dropAll();
    // Returns once the server's thread has done what it was asked before
    // (its writes handed to the sockets).
    void sync();
    std::vector<ConnectionRecord> connections() const;

    // EventSink, called from gRPC's threads.
    void userUpdated(const std::string& roomId, const Participant& p) override;
    void userLeft(const std::string& roomId, const std::string& userId) override;
    void chat(const std::string& roomId, const std::string& serializedChatMessage) override;

private:
    QThread* thread_;
    EventWorker* worker_;
    int port_ = 0;
};

} // namespace testsvc
