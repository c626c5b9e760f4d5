#pragma once

#include "flog/output_hook.h"

#include <QtGlobal>

#include <sys/socket.h>

#include <string>

class QUrl;

namespace flog {
class logger;
class record;
} // namespace flog

// Sends every record it accepts to the log server as one GELF 1.1 JSON
// document per UDP datagram. Created disabled: nothing leaves the machine
// until the user's setting (or the internal company id of the launch link)
// switches it on.
//
// Threads: constructed on the main thread; `output` runs on whichever thread
// logs. The document is built on the caller's stack and only the send happens
// under the hook's lock. The socket is a plain non-blocking POSIX datagram
// socket: unlike a QUdpSocket it has no thread affinity, and a full send
// buffer drops the record instead of stalling the thread that logs.
class graylog_output : public flog::output_hook {
public:
    static constexpr const char* hookName = "graylog";
    static constexpr quint16 defaultPort = 5390;
    static constexpr const char* defaultFacility = "zediva";

    // Resolves `host` once, blocking; throws flog::exception "failed to
    // resolve graylog server" when no address comes back.
    graylog_output(std::string host, quint16 port, std::string facility, std::string environment);
    ~graylog_output() override;

    void output(const flog::record& rec) override;

    const std::string& host() const { return host_; }
    quint16 port() const { return port_; }

    // Creates the hook for `host` and adds it to `logger`, disabled. A host
    // that does not resolve is logged as an error through `logger` and the
    // program goes on without the hook: returns null then.
    static graylog_output* addTo(flog::logger& logger, const std::string& host, quint16 port,
        const std::string& facility, const std::string& environment);

    // Switches the hook of `logger` on or off; false when it has none (the
    // host did not resolve at start-up, or no server was configured).
    static bool setEnabledIn(flog::logger& logger, bool enabled);

    // True when the launch link's "companyId" is the maker's own company:
    // such launches ship their logs to the server.
    static bool isInternalCompanyLink(const QUrl& link);

private:
    std::string document(const flog::record& rec) const;

    std::string host_;
    quint16 port_;
    std::string facility_;
    std::string environment_;
    std::string localHost_;
    std::string instanceId_;
    std::string clientVersion_;
    sockaddr_storage server_ {};
    socklen_t serverLen_ = 0;
    int fd_ = -1; // created on the first send, under the lock
};
