#pragma once

#include <chrono>

// How long one remote call may block its thread. Calls wait for the channel
// to connect within this time, and a path with a second of latency each way
// takes two of them for the round trip alone.
constexpr std::chrono::milliseconds grpcCallTimeout { 4000 };
