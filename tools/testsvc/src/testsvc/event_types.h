#pragma once

// What the event server of our test meeting service can be told to do, and
// what it records for tests to look at.

#include <QByteArray>

#include <chrono>
#include <string>
#include <vector>

namespace testsvc {

// Fixed when the server starts.
struct EventServerOptions {
    std::string cert = "server"; // certificate/key pair of the test PKI
    bool tls12Only = false;
    std::string ciphers; // OpenSSL names joined by ':'; empty: the library's default
    bool stallHandshake = false; // accept TCP, never answer the TLS handshake
    int handshakeDelayMs = 0; // accept TCP, start the TLS handshake this much later
    bool strictOrder = true; // the login frame must come first
    int maxFrameBytes = 1 << 20; // a client frame announcing more ends the connection
    int port = 0; // 0: a free port of the system's choosing; a fixed one is taken again after a restart
};

// Changeable while the server runs; apply to connections from their next event on.
struct EventFaults {
    bool silent = false; // answer nothing at all after the handshake
    QByteArray afterLogin; // raw bytes sent right after the roster
    bool closeAfterLogin = false; // drop the connection after the roster (and afterLogin)
    bool rejectLogin = false; // answer the login with afterLogin only, no roster
};

struct ReceivedFrame {
    std::string kind; // "auth", "ping", "close", "other"
    std::string requestId;
    bool hasToken = false;
    std::string roomId;
    int closeReason = -1;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

struct ConnectionRecord {
    int id = 0;
    std::chrono::steady_clock::time_point accepted = std::chrono::steady_clock::now();
    bool encrypted = false;
    std::string protocol; // "TLSv1.2", "TLSv1.3"
    std::string cipher;
    std::string userId; // after a good login
    std::vector<ReceivedFrame> frames;
    bool orderViolation = false;
    bool closed = false;
};

} // namespace testsvc
