#pragma once

#include "service/grpc_helpers.h"

#include <chrono>

// The intervals of the meeting-service connection. The defaults are the real
// values; tests pass shorter ones so they run fast.
struct ServiceTimings {
    using ms = std::chrono::milliseconds;

    // Remote calls (grpcService and userService threads).
    ms callTimeout { grpcCallTimeout };
    // Room list: first poll soon after start, then once a minute.
    ms roomListFirst { 100 };
    ms roomListPeriod { 60000 };
    // Keeps the service aware of us between room-list polls.
    ms pingPeriod { 5000 };

    // Participant event stream.
    ms streamFirstConnect { 10 };
    ms streamReconnect { 2000 };
    ms streamPing { 500 };
    ms streamWatchdog { 10000 };
    // How long a shutdown waits for the close frame to go out before it aborts.
    ms closeDeadline { 2000 };
};
