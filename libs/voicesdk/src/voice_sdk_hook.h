#pragma once

// Test control of the voice SDK stand-in: the simulated world (voice servers,
// their clients, devices, the microphone level), injected failures and what
// the library saw. The world outlives ts3client_initClientLib and
// ts3client_destroyClientLib; reset() puts it back to its start.
//
// Environment, read once by the first ts3client_initClientLib:
//   OSTREL_VOICESDK_INIT_ERROR  a decimal code that ts3client_initClientLib returns
//   OSTREL_VOICESDK_ACCEPT_ANY  "1": every host, port and password is a voice server
//   OSTREL_VOICESDK_PEERS       comma-separated nicknames of remote clients, each
//                               talking now and then: on every server, or, after
//                               "host:port=", only on that one
//   OSTREL_VOICESDK_PEERS_TALK  "0": those remote clients are there but never talk
//   OSTREL_VOICESDK_DEVICES     "sim": only the simulated devices, never the machine's

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace voicesdk {

enum class Direction { Capture, Playback };

// One enumerator per library function, for failNext.
enum class Call {
    initClientLib,
    destroyClientLib,
    spawnNewServerConnectionHandler,
    destroyServerConnectionHandler,
    createIdentity,
    startConnection,
    stopConnection,
    setLocalTestMode,
    getClientList,
    getClientID,
    getClientVariableAsString,
    requestMuteClients,
    requestUnmuteClients,
    setClientSelfVariableAsInt,
    flushClientSelfUpdates,
    getDefaultMode,
    getDefaultDevice,
    getDeviceList,
    openDevice,
    closeDevice,
    setPreProcessorConfigValue,
    getPreProcessorInfoValueFloat,
};

struct Device {
    std::string name;
    std::string id;
};

// Back to the start: no servers, the simulated devices, no failures, an empty
// call log, level -20 dB. Also switches off the machine's devices.
void reset();

// Reads the environment above again, as if no ts3client_initClientLib had run.
void readEnvironmentNow();

// 0 lets ts3client_initClientLib succeed; any other value is returned by it.
void setInitError(unsigned int code);
bool isInitialized();
int handlerCount();

// Replaces a direction's devices; the library reports the change through the
// device-list callback when it is running.
void setDevices(Direction dir, std::vector<Device> devices, std::string defaultId);
void setDefaultMode(Direction dir, std::string mode);

// The machine's devices, which the library polls every 2 s. For tests,
// `root` stands for "/" where the poll looks for a changed sound card, and
// `query` for Qt Multimedia; reset() switches the machine's devices off again.
// Set before ts3client_initClientLib.
using SystemDeviceQuery = std::function<void(std::vector<Device>& capture, std::string& captureDefault,
    std::vector<Device>& playback, std::string& playbackDefault)>;
void useSystemDevices(const std::string& root, SystemDeviceQuery query);
// The poll's period, and how long an unchanged look at the cards is trusted
// before the devices are queried anyway.
void setSystemDevicePolling(int pollMs, int queryMs);
// Queries of the machine's devices since the last reset().
int systemDeviceQueries();
// The next `times` calls of `call` fail with `code` before doing anything.
void failNext(Call call, unsigned int code, int times = 1);
// Delay of every connection step and of the verdict on an unknown server.
void setConnectTiming(int stepMs, int unreachableMs);

// A voice server at host:port. Remote clients get ids from 2 on; the own
// client gets the next free id when its connection is established.
void addServer(const std::string& host, unsigned int port, const std::string& password);
uint16_t addClient(const std::string& host, unsigned int port, const std::string& nickname);
void removeClient(const std::string& host, unsigned int port, uint16_t id);
// A client "moved by another": the moved-event callback for it.
void moveClient(const std::string& host, unsigned int port, uint16_t id);
void setTalking(const std::string& host, unsigned int port, uint16_t id, bool talking);
// The server ends every connection to it (status 0 with `errorCode`).
void drop(const std::string& host, unsigned int port, unsigned int errorCode);
// The same, but the library says no farewell: no talk-stop for the clients it
// heard talking comes before the status.
void dropSilently(const std::string& host, unsigned int port, unsigned int errorCode);
// The next connection attempt is refused with `errorCode` after Connecting.
void rejectNext(const std::string& host, unsigned int port, unsigned int errorCode);
void serverError(const std::string& host, unsigned int port, const std::string& message, unsigned int code,
    const std::string& returnCode, const std::string& extra);

void setCaptureLevelDb(float db);
// A log line through the logging callback, whatever the verbosity.
void emitLog(int level, const std::string& text, const std::string& channel, uint64_t id);
// A raw connect status, for any handler id, through the callback.
void deliverStatus(uint64_t handler, int status, unsigned int error);

// Blocks until the callback thread has nothing left to run now (timed events
// not yet due are left alone); false when it did not settle in time.
bool drain(int timeoutMs = 5000);

// What the library saw, oldest first: "name(arg,arg...)".
std::vector<std::string> calls();
void clearCalls();
// Calls whose name is `name`, with their arguments.
std::vector<std::string> callsNamed(const std::string& name);
std::set<uint16_t> mutedClients(uint64_t handler);
// Self variable 10 as applied by the last flush (-1 before any).
int selfInputDeactivated(uint64_t handler);
std::map<std::string, std::string> preprocessor(uint64_t handler);
std::string openDevice(uint64_t handler, Direction dir);
bool ownTalking(uint64_t handler);
std::string passwordSeenByServer();
int identitiesCreated();
// Library allocations handed out and not yet freed.
long liveAllocations();

} // namespace voicesdk
