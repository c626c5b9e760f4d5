/*
 * Simulates a voice client library inside the process: the C functions at the end are what a
 * client calls, the voicesdk functions before them let tests set the scene and look at the result.
 * Both work on one World guarded by its mutex. A call checks its arguments, changes the state
 * under the lock and returns a code at once; what follows later is queued as a step for a single
 * worker thread, which runs it without the lock, so a callback may call the library again.
 * Initialization starts that worker and destruction joins it. A connection walks through queued
 * steps until it is established or fails.
 */
#include "voice_sdk.h"
#include "voice_sdk_hook.h"
#include "voice_sdk_system_devices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using voicesdk::Call;
using voicesdk::Device;
using voicesdk::Direction;

// The password buffer the library hands to the password callback. Longer
// server passwords are cut by the callback, as the client's copy rule says.
constexpr int passwordBufferSize = 128;
constexpr int systemDevicePollMs = 2000;
// Asking Qt Multimedia opens every device it lists, so the 2 s poll looks for
// a changed sound card first. A device only a sound server knows of (a
// Bluetooth headset) leaves no trace there: those are found by the full query
// that runs at least this often.
constexpr int systemDeviceQueryMs = 30000;

// The names ts3client_setPreProcessorConfigValue accepts; it refuses others as unknown. Only "vad"
// and "voiceactivation_level" change what the simulation does (see updateOwnTalk), the rest are
// stored so that tests can read them back.
const char* const preprocessorNames[] = { "denoise", "vad", "agc", "echo_canceling", "voiceactivation_level",
    "vad_extrabuffersize", "agc_level", "agc_max_gain" };

// A simulated server, found under its "host:port" key in World::servers. It outlives the
// connections to it and the library's own shutdown; only reset() removes it.
struct Server {
    // Compared with what the password callback left in its buffer, not with what
    // ts3client_startConnection was given.
    std::string password;
    // Every client on the server, the own ones of our handlers included.
    std::map<uint16_t, std::string> clients;
    // Ids that talk now. setTalking adds an id without asking whether such a client exists, so
    // disconnectLocked checks each one against clients before it reports a talk-stop.
    std::set<uint16_t> talking;
    // The clients that peerTick switches between talking and silent; also listed in clients.
    std::set<uint16_t> peers;
    // Counts up for configured peers, addClient and established connections alike: with two peers
    // holding 2 and 3, the first connection becomes client 4, and the same handler gets a new id
    // when it connects again. 0 is no client: it ends the id arrays and is the ownId of a handler
    // that is not established.
    uint16_t nextId = 2;
    // Error code for the next attempt that brings the right password, used up by that attempt; 0
    // means none is set.
    unsigned int rejectNext = 0;
};

// One connection handler of the client. Ending a connection clears its id, mutes and staged
// values, but the open devices, the preprocessor settings, the test mode and the input state stay,
// so a reconnected handler may talk as soon as it is established.
struct Handler {
    int status = VOICESDK_STATUS_disconnected;
    // Bumped by every start, stop and drop, so that steps of an earlier
    // attempt still in the queue find themselves outdated.
    uint64_t generation = 0;
    // Set by ts3client_startConnection and kept after the connection ends; empty before the first
    // start, when serverOf finds nothing.
    std::string serverKey;
    uint16_t ownId = 0;
    std::string nickname;
    bool testMode = false;
    // Values set by ts3client_setClientSelfVariableAsInt, by flag, that wait for
    // ts3client_flushClientSelfUpdates. They have no effect before that flush, and a disconnect
    // throws them away.
    std::map<size_t, int> staged;
    // The last flushed value, -1 before the first flush. updateOwnTalk treats only 1 as silenced,
    // so -1 counts as active input.
    int inputDeactivated = -1;
    // Only recorded, for mutedClients: a muted client's talk events are still delivered.
    std::set<uint16_t> muted;
    // Id of the open device, capture at 0 and playback at 1 as dirIndex counts; an empty id means
    // closed.
    std::string device[2];
    std::map<std::string, std::string> preprocessor;
    bool ownTalking = false;
    // The clients of an ended connection until its status 0 is out: events of
    // the connection still on their way (talk-stops) come before that status,
    // and the client looks their nicknames up in the callback.
    std::map<uint16_t, std::string> farewell;
};

// What one direction offers. Calls must name exactly this mode, and defaultId is looked up in
// devices when asked for, so a default that is not in the list is found out only then.
struct DeviceSet {
    std::string mode = "sim";
    std::vector<Device> devices;
    std::string defaultId;
};

// Key of the work queue: due time first, then the order of posting. Steps due at the same instant
// so run in the order they were posted, and no two keys are equal, which in a std::map would drop
// the second step.
struct Event {
    Clock::time_point at;
    uint64_t seq;
    bool operator<(const Event& o) const { return at != o.at ? at < o.at : seq < o.seq; }
};

// All the state of the simulated library. Every access goes through m, except the first filling of
// the device lists in worldReady. Code that holds m must not run a callback, since the client may
// call straight back in.
struct World {
    std::mutex m;
    // Wakes the worker for a new step or for the shutdown; idle, next to it, tells drain that the
    // queue ran empty.
    std::condition_variable wake;
    std::condition_variable idle;

    bool initialized = false;
    ClientUIFunctions callbacks {};
    int verbosity = 4;
    std::map<uint64_t, Handler> handlers;
    // Never reset, not even by destroying the library, so the id of a destroyed handler stays
    // invalid instead of naming a newer one.
    uint64_t nextHandler = 1;

    std::map<std::string, Server> servers;
    DeviceSet devices[2];
    bool systemDevices = true;
    std::string soundRoot = "/";
    voicesdk::SystemDeviceQuery systemQuery;
    int devicePollMs = systemDevicePollMs;
    int deviceQueryMs = systemDeviceQueryMs;
    std::string deviceSignature;
    // When the full query is due even if the sound card signature has not changed. The zero time
    // set at initialization is long past, so the first poll always queries.
    Clock::time_point nextDeviceQuery;
    int deviceQueries = 0;
    // Prepared failures by call: the code to return and how many more times.
    std::map<Call, std::pair<unsigned int, int>> failures;
    std::vector<std::string> calls;
    int stepMs = 5;
    int unreachableMs = 200;
    float levelDb = -20.f;
    std::string passwordSeen;
    int identities = 0;
    unsigned int initError = 0;
    // The environment is read once. reset() sets this too, so that a test is not steered by
    // variables of the shell it runs in.
    bool environmentRead = false;
    bool acceptAny = false;
    std::vector<std::string> peerNames;
    // The one server ("host:port") the peers are on; empty: every server.
    std::string peerServer;
    bool peersTalk = true;

    std::thread worker;
    std::map<Event, std::function<void()>> queue;
    uint64_t seq = 0;
    bool stopping = false;
    // True while the worker runs a step. The step has already left the queue by then, so an empty
    // queue alone does not mean that all is done.
    bool busy = false;
};

// Never destroyed: the client may log or call in while static objects go away.
World& world()
{
    static World* w = new World;
    return *w;
}

// Separate from World::m because memory is handed out while m is held. The order is m first, then
// this one; nothing takes m while holding it.
std::mutex allocationMutex;
std::set<void*> allocations;

void* allocate(size_t bytes)
{
    void* p = std::malloc(bytes);
    std::lock_guard<std::mutex> lock(allocationMutex);
    allocations.insert(p);
    return p;
}

// The copy includes the terminator and belongs to the caller, who gives it back with
// ts3client_freeMemory.
char* copyText(const std::string& text)
{
    char* out = static_cast<char*>(allocate(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Name at 0, id at 1. These are three blocks, the pair and its two texts, and ts3client_freeMemory
// releases one block per call, so the caller has to free all three.
char** copyPair(const Device& d)
{
    char** pair = static_cast<char**>(allocate(2 * sizeof(char*)));
    pair[0] = copyText(d.name);
    pair[1] = copyText(d.id);
    return pair;
}

std::string serverKey(const std::string& host, unsigned int port)
{
    return host + ":" + std::to_string(port);
}

int dirIndex(Direction d)
{
    return d == Direction::Capture ? 0 : 1;
}

std::vector<Device> simulatedDevices(Direction d)
{
    if (d == Direction::Capture)
        return { { "Simulated Microphone", "sim:mic0" }, { "Simulated Headset Mic", "sim:mic1" } };
    return { { "Simulated Speakers", "sim:spk0" }, { "Simulated Headphones", "sim:spk1" } };
}

void resetDevices(World& w)
{
    // Both directions get the mode "sim" and their first device as the default, "sim:mic0" and
    // "sim:spk0".
    for (Direction d : { Direction::Capture, Direction::Playback }) {
        DeviceSet& set = w.devices[dirIndex(d)];
        set.mode = "sim";
        set.devices = simulatedDevices(d);
        set.defaultId = set.devices.front().id;
    }
}

bool worldReady()
{
    // Fills the device lists on the first call of the process. It takes no lock: the language lets
    // one thread initialize a local static while others wait. Functions that touch the devices
    // call it first; otherwise a later first call would overwrite what they had set.
    static const bool once = [] {
        resetDevices(world());
        return true;
    }();
    return once;
}

// Locked: the caller holds world().m.
void postLocked(World& w, int delayMs, std::function<void()> fn)
{
    // The sequence number is taken under the same lock as the clock, so posting order and key
    // order agree for equal delays. The worker is woken even when it already waits for a step,
    // because the new one may be due earlier.
    w.queue.emplace(Event { Clock::now() + std::chrono::milliseconds(delayMs), w.seq++ }, std::move(fn));
    w.wake.notify_all();
}

// Takes the earliest step, runs it without the lock and starts over. After each wait everything is
// looked at afresh, since an earlier step may have come in or the shutdown begun. Steps run one
// after another on this thread, which is what keeps events in order. Steps still queued when
// stopping is set are not run.
void workerLoop()
{
    World& w = world();
    std::unique_lock<std::mutex> lock(w.m);
    while (!w.stopping) {
        if (w.queue.empty()) {
            w.idle.notify_all();
            // Nothing to time: sleeps until postLocked or the shutdown notifies.
            w.wake.wait(lock);
            continue;
        }
        auto first = w.queue.begin();
        if (first->first.at > Clock::now()) {
            w.wake.wait_until(lock, first->first.at);
            continue;
        }
        // Taken out of the queue before the lock goes: the step may post new steps itself, and
        // other threads change the queue while it runs.
        std::function<void()> fn = std::move(first->second);
        w.queue.erase(first);
        // Set before unlocking, so that drain never sees an empty queue while the step it held
        // last is still under way.
        w.busy = true;
        lock.unlock();
        fn();
        lock.lock();
        w.busy = false;
    }
    // A drain still waiting returns now instead of sitting out its timeout.
    w.idle.notify_all();
}

// The callbacks as registered, or none once the library is gone.
ClientUIFunctions callbacks()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Handed back as a copy, so the lock is free again when the caller runs a function from it.
    // The mutex is not recursive: a callback that calls the library while m is held would lock up.
    return w.initialized ? w.callbacks : ClientUIFunctions {};
}

void fireStatus(uint64_t handler, int status, unsigned int error)
{
    if (auto cb = callbacks().onConnectStatusChangeCallback)
        cb(handler, status, error);
}

void fireTalk(uint64_t handler, bool talking, uint16_t client)
{
    if (auto cb = callbacks().onTalkStatusChangeCallback)
        cb(handler, talking ? 1 : 0, 0, client);
}

void fireLog(int level, const std::string& text, const std::string& channel, uint64_t id)
{
    // The last argument joins channel and text: "voicesdk" and "client library started" give
    // "voicesdk: client library started".
    if (auto cb = callbacks().onUserLoggingMessageCallback) {
        const std::string complete = channel + ": " + text;
        cb(text.c_str(), level, channel.c_str(), id, "", complete.c_str());
    }
}

// Locked. A library log line, delivered when its level passes the verbosity.
void libraryLog(World& w, int level, const std::string& text)
{
    // Higher levels are less important: at the initial verbosity of 4 a line of level 4 is
    // delivered and one of level 5 dropped.
    if (level > w.verbosity)
        return;
    postLocked(w, 0, [level, text] { fireLog(level, text, "voicesdk", 0); });
}

// Writes the call as "name(arg,arg)", for example "openCaptureDevice(1,sim,sim:mic0)", the form
// callsNamed takes apart. Callers log before they check anything, so refused calls show up as
// well. The caller holds m.
void logCall(World& w, const std::string& name, std::initializer_list<std::string> args = {})
{
    std::string entry = name + "(";
    bool first = true;
    for (const std::string& a : args) {
        entry += (first ? "" : ",") + a;
        first = false;
    }
    w.calls.push_back(entry + ")");
}

std::string text(const char* s)
{
    // A std::string must not be built from a null pointer, and the log should still show that the
    // client passed one.
    return s ? std::string(s) : std::string("<null>");
}

// The failure a test prepared for this call, or ok. With failNext(call, code, 2) the count goes
// from 2 to 1 and then to 0: two calls get the code and the third goes through. A count of zero or
// less never fails anything.
unsigned int injected(World& w, Call call)
{
    auto it = w.failures.find(call);
    if (it == w.failures.end() || it->second.second <= 0)
        return VOICESDK_ERROR_ok;
    if (--it->second.second == 0) {
        // Copied first, as the erase destroys the entry the iterator points to.
        const unsigned int code = it->second.first;
        w.failures.erase(it);
        return code;
    }
    return it->second.first;
}

// The pointer stays good while m is held, even if other handlers are added. Queued steps therefore
// carry the id and look the handler up again when they run.
Handler* findHandler(World& w, uint64_t id)
{
    auto it = w.handlers.find(id);
    return it == w.handlers.end() ? nullptr : &it->second;
}

// Null when the handler never started a connection, or when its server is not known, as for an
// unreachable address or after reset().
Server* serverOf(World& w, const Handler& h)
{
    auto it = w.servers.find(h.serverKey);
    return it == w.servers.end() ? nullptr : &it->second;
}

float floatValue(const std::map<std::string, std::string>& values, const std::string& key, float fallback)
{
    // The whole text has to be a number: "-50" gives -50, while "-50dB" gives the fallback because
    // the conversion stops before the end. The last comparison catches a text in which no digit
    // was read at all.
    auto it = values.find(key);
    if (it == values.end())
        return fallback;
    char* end = nullptr;
    const float v = std::strtof(it->second.c_str(), &end);
    return end && *end == '\0' && end != it->second.c_str() ? v : fallback;
}

// Locked. The own client talks while it is connected with an open capture
// device and active input, and the voice activation lets the level through;
// in local test mode the open capture device alone is enough.
void updateOwnTalk(World& w, uint64_t id, Handler& h)
{
    // Called after anything that may change the answer: device, input state, test mode, level,
    // preprocessor value, or becoming established.
    bool talking = h.status == VOICESDK_STATUS_established && !h.device[0].empty();
    if (talking && !h.testMode) {
        // A "vad" never set counts as on, and only the exact text "false" turns it off. With the
        // initial level of -20 and the default threshold of -50 the client talks; after
        // "voiceactivation_level" is set to "-10" it falls silent, as -20 is below -10.
        auto vad = h.preprocessor.find("vad");
        const bool vadOn = vad == h.preprocessor.end() || vad->second != "false";
        talking = h.inputDeactivated != 1
            && (!vadOn || w.levelDb >= floatValue(h.preprocessor, "voiceactivation_level", -50.f));
    }
    // Only a change is reported, so callers may call this as often as they like without sending
    // the same event twice.
    if (talking == h.ownTalking)
        return;
    h.ownTalking = talking;
    if (Server* s = serverOf(w, h)) {
        if (talking)
            s->talking.insert(h.ownId);
        else
            s->talking.erase(h.ownId);
    }
    // Copied now: by the time the step runs, a disconnect may have set the handler's own id back
    // to 0.
    const uint16_t own = h.ownId;
    postLocked(w, 0, [id, talking, own] { fireTalk(id, talking, own); });
}

// Whether the end of a connection is preceded by talk-stops, or shows in the status alone.
enum class Farewell { TalkStops, None };

// Locked. Ends a handler's connection: a talk-stop for every client it heard
// talking, its own included (unless the farewell is left out, as by a library
// that loses the connection without a word), then status 0 with `error`.
void disconnectLocked(World& w, uint64_t id, Handler& h, unsigned int error, Farewell farewell = Farewell::TalkStops)
{
    // The order matters throughout: the server's clients are copied before the own one is erased,
    // the checks on the old status come before it is overwritten, and the own id is zeroed last
    // because the lines before still need it. The handler counts as disconnected at once; the
    // client hears of it from the queued step.
    Server* s = serverOf(w, h);
    std::vector<uint16_t> stops;
    const bool sayFarewell = farewell == Farewell::TalkStops;
    if (h.status == VOICESDK_STATUS_established && sayFarewell) {
        if (s)
            h.farewell = s->clients;
        // Written separately so that the own nickname can be looked up even when the server itself
        // is gone.
        h.farewell[h.ownId] = h.nickname;
    }
    if (h.ownTalking && sayFarewell)
        stops.push_back(h.ownId);
    // Set directly rather than through updateOwnTalk, which would post a second talk-stop for the
    // same client.
    h.ownTalking = false;
    if (s && h.status == VOICESDK_STATUS_established && sayFarewell) {
        for (uint16_t client : s->talking) {
            // The own client is already first in the list, and ids without a client have no
            // nickname to look up.
            if (client != h.ownId && s->clients.count(client))
                stops.push_back(client);
        }
    }
    if (s) {
        s->clients.erase(h.ownId);
        s->talking.erase(h.ownId);
    }
    h.status = VOICESDK_STATUS_disconnected;
    // The new number also stops the steps of a connection still being made, which compare theirs
    // before they act.
    const uint64_t generation = ++h.generation;
    h.ownId = 0;
    h.muted.clear();
    h.staged.clear();
    // Stops and status go out in one step, so no other event can come between them. Everything is
    // captured by value, as the handler may be destroyed or started again before the step runs.
    postLocked(w, 0, [id, error, stops, generation] {
        for (uint16_t client : stops)
            fireTalk(id, false, client);
        {
            World& w = world();
            std::lock_guard<std::mutex> lock(w.m);
            Handler* h = findHandler(w, id);
            // A new start has another generation and must keep what it holds; only the names of
            // the connection that ended here are dropped, after the last talk-stop and before the
            // status.
            if (h && h->generation == generation)
                h->farewell.clear();
        }
        fireStatus(id, VOICESDK_STATUS_disconnected, error);
    });
}

// Locked. Every handler established on a server, for events of that server.
std::vector<uint64_t> establishedOn(World& w, const std::string& key)
{
    // Ids, not pointers: the list is kept in queued steps. It names the receivers at the time of
    // posting, so a handler established later does not get an older event.
    std::vector<uint64_t> ids;
    for (auto& [id, h] : w.handlers)
        if (h.serverKey == key && h.status == VOICESDK_STATUS_established)
            ids.push_back(id);
    return ids;
}

void fireMove(const std::vector<uint64_t>& handlers, uint16_t client, uint64_t from, uint64_t to)
{
    // Runs from a queued step without the lock. A client that appears is reported from 0 to 1, one
    // that leaves from 1 to 0.
    const ClientUIFunctions cb = callbacks();
    for (uint64_t h : handlers)
        if (cb.onClientMoveEvent)
            cb.onClientMoveEvent(h, client, from, to, 0);
}

// Locked.
Server& addServerLocked(World& w, const std::string& key, const std::string& password)
{
    // Creates the server or takes the one that is there, which keeps its clients and gets the new
    // password.
    Server& s = w.servers[key];
    s.password = password;
    // Peers of one room's server stay out of the others: a client in another
    // room would hear voices of participants it does not know.
    if (!w.peerServer.empty() && w.peerServer != key)
        return s;
    // Peers are ordinary clients as well, so client lists and nickname look-ups include them. On a
    // new server the first one becomes client 2, the next client 3.
    for (const std::string& nick : w.peerNames) {
        const uint16_t id = s.nextId++;
        s.clients[id] = nick;
        s.peers.insert(id);
    }
    return s;
}

// Remote peers of the demo: each tick one of them starts or stops talking.
void peerTick()
{
    World& w = world();
    // The events are gathered under the lock and sent after it is released, because each one takes
    // the lock again to fetch the callbacks.
    std::vector<std::function<void()>> fire;
    {
        std::lock_guard<std::mutex> lock(w.m);
        // Ends the chain of ticks; the next initialization posts a new first one.
        if (!w.initialized)
            return;
        static std::mt19937 random(std::random_device {}());
        for (auto& [key, s] : w.servers) {
            // Also keeps the remainder below from dividing by zero.
            if (s.peers.empty())
                continue;
            // Each server with peers gets one change per tick. A set has no index, so the iterator
            // walks to the chosen place: with three peers, a random number of 7 takes the second
            // one, as 7 % 3 is 1.
            auto it = s.peers.begin();
            std::advance(it, random() % s.peers.size());
            const uint16_t peer = *it;
            const bool talking = !s.talking.count(peer);
            if (talking)
                s.talking.insert(peer);
            else
                s.talking.erase(peer);
            for (uint64_t h : establishedOn(w, key))
                fire.push_back([h, talking, peer] { fireTalk(h, talking, peer); });
        }
        // The next tick comes after 1000 to 3499 ms, so talking starts and ends at uneven times.
        postLocked(w, 1000 + static_cast<int>(random() % 2500), peerTick);
    }
    for (auto& f : fire)
        f();
}

// One round of watching the machine's devices: compare the signature, query if it changed or the
// time is up, store the lists and report the directions that differ. Initialization runs the first
// round on the caller's thread; each round then posts the next one to the worker.
void pollSystemDevices()
{
    World& w = world();
    std::string root;
    voicesdk::SystemDeviceQuery query;
    {
        std::lock_guard<std::mutex> lock(w.m);
        // Without a new post the polling ends here. It begins again only with the next
        // initialization.
        if (!w.initialized || !w.systemDevices)
            return;
        root = w.soundRoot;
        query = w.systemQuery;
    }
    // Signature and query both run without the lock, so that calls from the client do not wait for
    // them. That is why the settings were copied out before.
    const std::string signature = voicesdk::detail::systemDeviceSignature(root);
    {
        std::lock_guard<std::mutex> lock(w.m);
        // With the default times, an unchanged signature makes the polls every 2 s end here until
        // 30 s have passed since the last query; a changed signature goes on at once.
        if (signature == w.deviceSignature && Clock::now() < w.nextDeviceQuery) {
            postLocked(w, w.devicePollMs, pollSystemDevices);
            return;
        }
    }
    std::vector<Device> found[2];
    std::string defaults[2];
    // No query set by useSystemDevices: the real one is used.
    if (!query)
        query = voicesdk::detail::querySystemDevices;
    query(found[0], defaults[0], found[1], defaults[1]);
    std::vector<std::pair<std::string, int>> changed;
    {
        std::lock_guard<std::mutex> lock(w.m);
        // Asked again because the library may have been shut down, or the system devices turned
        // off, while the query ran without the lock.
        if (!w.initialized || !w.systemDevices)
            return;
        // The signature read before the query, not after: a change that happens during the query
        // shows up as a difference on the next poll.
        w.deviceSignature = signature;
        w.nextDeviceQuery = Clock::now() + std::chrono::milliseconds(w.deviceQueryMs);
        w.deviceQueries++;
        // The directions are judged apart: a machine with speakers but no microphone shows its
        // speakers next to the simulated microphones.
        for (int d = 0; d < 2; ++d) {
            // No devices of the machine: the simulated ones stay, so the
            // client has something to select.
            std::vector<Device> next
                = found[d].empty() ? simulatedDevices(d == 0 ? Direction::Capture : Direction::Playback) : found[d];
            const std::string nextDefault = found[d].empty() ? next.front().id : defaults[d];
            DeviceSet& set = w.devices[d];
            // The sizes are compared first because std::equal reads as many entries of the old
            // list as the new one has. The order counts too: the same devices in another order are
            // a change.
            const bool same = set.devices.size() == next.size()
                && std::equal(next.begin(), next.end(), set.devices.begin(),
                    [](const Device& a, const Device& b) { return a.name == b.name && a.id == b.id; });
            // A new default alone is also worth a callback, even with the same devices.
            if (same && set.defaultId == nextDefault)
                continue;
            set.devices = next;
            set.defaultId = nextDefault;
            // The mode is copied for the callback, which runs after the lock is released; 1 stands
            // for capture and 0 for playback.
            changed.emplace_back(set.mode, d == 0 ? 1 : 0);
        }
        postLocked(w, w.devicePollMs, pollSystemDevices);
    }
    const ClientUIFunctions cb = callbacks();
    for (auto& [mode, capture] : changed)
        if (cb.onDeviceListCallback)
            cb.onDeviceListCallback(mode.c_str(), capture);
}

void readEnvironment(World& w)
{
    // The caller holds m. A variable that is not set leaves its field as it was.
    if (w.environmentRead)
        return;
    w.environmentRead = true;
    // Text that does not begin with a number reads as 0, which means no error.
    if (const char* env = std::getenv("OSTREL_VOICESDK_INIT_ERROR"))
        w.initError = static_cast<unsigned int>(std::strtoul(env, nullptr, 10));
    if (const char* env = std::getenv("OSTREL_VOICESDK_ACCEPT_ANY"))
        w.acceptAny = std::string(env) == "1";
    // Only the exact value "sim" keeps to the simulated devices; any other text asks for the
    // machine's own.
    if (const char* env = std::getenv("OSTREL_VOICESDK_DEVICES"))
        w.systemDevices = std::string(env) != "sim";
    if (const char* env = std::getenv("OSTREL_VOICESDK_PEERS_TALK"))
        w.peersTalk = std::string(env) != "0";
    // Either a plain list of nicknames or a server in front of it: "room:4000=One,Two" puts One
    // and Two on "room:4000" only, while "One,Two" puts them on every server. Empty names between
    // commas are skipped.
    if (const char* env = std::getenv("OSTREL_VOICESDK_PEERS")) {
        std::string names = env;
        const size_t server = names.find('=');
        if (server != std::string::npos) {
            w.peerServer = names.substr(0, server);
            names.erase(0, server + 1);
        }
        std::stringstream list(names);
        std::string nick;
        while (std::getline(list, nick, ','))
            if (!nick.empty())
                w.peerNames.push_back(nick);
    }
}

// The common checks of a call on a connection handler.
unsigned int handlerCall(World& w, Call call, uint64_t id, Handler*& h)
{
    // A prepared failure comes before every other check, so a test gets its code even with a bad
    // handler id or before initialization. h is looked up only when both checks before it pass.
    if (const unsigned int err = injected(w, call))
        return err;
    if (!w.initialized)
        return VOICESDK_ERROR_not_initialized;
    h = findHandler(w, id);
    return h ? VOICESDK_ERROR_ok : VOICESDK_ERROR_invalid_handler;
}

// handlerCall plus the demand that the connection is established; a handler still connecting is
// refused as not connected.
unsigned int establishedCall(World& w, Call call, uint64_t id, Handler*& h)
{
    if (const unsigned int err = handlerCall(w, call, id, h))
        return err;
    return h->status == VOICESDK_STATUS_established ? VOICESDK_ERROR_ok : VOICESDK_ERROR_not_connected;
}

// One connection attempt after Connecting: the server checks what the password
// callback put into the buffer.
void connectStep(uint64_t id, uint64_t generation, std::string password)
{
    // Runs on the worker without the lock up to the point where the server looks at the password,
    // because two callbacks are called on the way.
    fireStatus(id, VOICESDK_STATUS_connecting, VOICESDK_ERROR_ok);
    char buffer[passwordBufferSize];
    // All zero, so a shorter password ends in a terminator whatever is written after it. The plain
    // copy, used without a callback, fills at most 127 of the 128 bytes and leaves the last one
    // zero.
    std::memset(buffer, 0, sizeof buffer);
    // The callback receives the password given at the start and may put another one into the
    // buffer; the server judges only the buffer.
    if (auto cb = callbacks().onPasswordCallback)
        cb(id, password.c_str(), buffer, passwordBufferSize);
    else
        std::strncpy(buffer, password.c_str(), passwordBufferSize - 1);

    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, id);
    // The callbacks ran without the lock: the client may have stopped, restarted or destroyed the
    // handler in them, and then this attempt no longer counts.
    if (!h || h->generation != generation)
        return;
    w.passwordSeen = buffer;
    // Runs later from the queue, so it takes the lock and checks handler and generation once more;
    // an attempt stopped in the meantime is not reported as failed.
    auto fail = [id, generation](unsigned int error) {
        World& w = world();
        std::lock_guard<std::mutex> lock(w.m);
        Handler* h = findHandler(w, id);
        if (!h || h->generation != generation)
            return;
        libraryLog(w, 2, "connection to " + h->serverKey + " failed with error " + std::to_string(error));
        disconnectLocked(w, id, *h, error);
    };
    auto it = w.servers.find(h->serverKey);
    // The server is made with the password just sent, so this attempt passes the check below.
    // Later attempts have to bring the same one.
    if (it == w.servers.end() && w.acceptAny) {
        addServerLocked(w, h->serverKey, buffer);
        it = w.servers.find(h->serverKey);
    }
    if (it == w.servers.end()) {
        // Nobody answers, so the failure takes its own, longer delay: 200 ms by default against 5
        // ms for a step with a server.
        postLocked(w, w.unreachableMs, [fail] { fail(VOICESDK_ERROR_server_unreachable); });
        return;
    }
    Server& s = it->second;
    unsigned int refusal = 0;
    // The password is checked first: an attempt with a wrong one leaves a prepared rejection in
    // place for the next attempt.
    if (s.password != buffer)
        refusal = VOICESDK_ERROR_bad_password;
    else if (s.rejectNext)
        refusal = std::exchange(s.rejectNext, 0u);
    if (refusal) {
        postLocked(w, w.stepMs, [fail, refusal] { fail(refusal); });
        return;
    }
    // One step forward in the connection, which posts itself again with the next status until it
    // is established. This relies on the status values running on without a gap from connected to
    // established. It is a named type because a lambda cannot easily hand on a copy of itself.
    struct Advance {
        uint64_t id;
        uint64_t generation;
        int status;
        void operator()() const
        {
            World& w = world();
            {
                std::lock_guard<std::mutex> lock(w.m);
                Handler* h = findHandler(w, id);
                if (!h || h->generation != generation)
                    return;
                h->status = status;
                if (status == VOICESDK_STATUS_established) {
                    // Id and place in the client list come only now; until then the server does
                    // not know the client.
                    if (Server* s = serverOf(w, *h)) {
                        h->ownId = s->nextId++;
                        s->clients[h->ownId] = h->nickname;
                    }
                    // A capture device opened beforehand makes the client talk from here on. The
                    // talk event is queued, and this step is still running, so it arrives after
                    // the established status sent below.
                    updateOwnTalk(w, id, *h);
                } else {
                    // Posted before this status is sent, but it cannot overtake it: the worker
                    // starts the next step only when this one has returned.
                    postLocked(w, w.stepMs, Advance { id, generation, status + 1 });
                }
            }
            // Sent after the lock is released, with the new status already stored, so a callback
            // that asks the library sees the state it was told of.
            fireStatus(id, status, VOICESDK_ERROR_ok);
        }
    };
    postLocked(w, w.stepMs, Advance { id, generation, VOICESDK_STATUS_connected });
}

unsigned int defaultMode(Direction d, Call call, char** result)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, d == Direction::Capture ? "getDefaultCaptureMode" : "getDefaultPlayBackMode");
    // Unlike the calls on a handler, the questions about modes and devices do not ask whether the
    // library is initialized.
    if (const unsigned int err = injected(w, call))
        return err;
    if (!result)
        return VOICESDK_ERROR_invalid_argument;
    *result = copyText(w.devices[dirIndex(d)].mode);
    return VOICESDK_ERROR_ok;
}

// Locked. The common checks of a call on a direction's devices in a mode.
unsigned int modeCall(World& w, Direction d, const char* name, Call call, const char* mode, bool haveResult)
{
    logCall(w, name, { text(mode) });
    if (const unsigned int err = injected(w, call))
        return err;
    // haveResult says whether the caller passed a place for the answer, which lets both device
    // calls share this check although their result types differ.
    if (!mode || !haveResult)
        return VOICESDK_ERROR_invalid_argument;
    return w.devices[dirIndex(d)].mode == mode ? VOICESDK_ERROR_ok : VOICESDK_ERROR_unknown_mode;
}

unsigned int defaultDevice(Direction d, const char* mode, char*** result)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    // On an error the result is left untouched, so there is nothing to free.
    if (const unsigned int err
        = modeCall(w, d, d == Direction::Capture ? "getDefaultCaptureDevice" : "getDefaultPlaybackDevice",
            Call::getDefaultDevice, mode, result))
        return err;
    const DeviceSet& set = w.devices[dirIndex(d)];
    for (const Device& dev : set.devices)
        if (dev.id == set.defaultId) {
            *result = copyPair(dev);
            return VOICESDK_ERROR_ok;
        }
    // Reached when the default id is not in the list, for instance when setDevices was given an
    // empty list.
    return VOICESDK_ERROR_unknown_device;
}

unsigned int deviceList(Direction d, const char* mode, char**** result)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    if (const unsigned int err
        = modeCall(w, d, d == Direction::Capture ? "getCaptureDeviceList" : "getPlaybackDeviceList",
            Call::getDeviceList, mode, result))
        return err;
    const DeviceSet& set = w.devices[dirIndex(d)];
    // One entry more than there are devices, for the null that ends the list. Each entry is a pair
    // from copyPair, so two devices make seven blocks to free: the list, two pairs and four texts.
    char*** list = static_cast<char***>(allocate((set.devices.size() + 1) * sizeof(char**)));
    for (size_t i = 0; i < set.devices.size(); ++i)
        list[i] = copyPair(set.devices[i]);
    list[set.devices.size()] = nullptr;
    *result = list;
    return VOICESDK_ERROR_ok;
}

unsigned int openDevice(Direction d, uint64_t id, const char* mode, const char* device)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, d == Direction::Capture ? "openCaptureDevice" : "openPlaybackDevice",
        { std::to_string(id), text(mode), text(device) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::openDevice, id, h))
        return err;
    const DeviceSet& set = w.devices[dirIndex(d)];
    // Mode before device: an id that exists under another mode is answered with unknown mode.
    if (!mode || !device)
        return VOICESDK_ERROR_invalid_argument;
    if (set.mode != mode)
        return VOICESDK_ERROR_unknown_mode;
    // Devices are opened by id, not by the name shown to the user.
    if (std::none_of(set.devices.begin(), set.devices.end(), [device](const Device& x) { return x.id == device; }))
        return VOICESDK_ERROR_unknown_device;
    // Replaces a device already open in this direction without a close in between. No connection
    // is needed: a device opened earlier is kept for the next one.
    h->device[dirIndex(d)] = device;
    // Opening the capture device of an established handler can start its talking; for playback
    // this changes nothing.
    updateOwnTalk(w, id, *h);
    return VOICESDK_ERROR_ok;
}

unsigned int closeDevice(Direction d, uint64_t id)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, d == Direction::Capture ? "closeCaptureDevice" : "closePlaybackDevice", { std::to_string(id) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::closeDevice, id, h))
        return err;
    // Closing a direction that is not open is no error.
    h->device[dirIndex(d)].clear();
    updateOwnTalk(w, id, *h);
    return VOICESDK_ERROR_ok;
}

// Shared by mute and unmute. The array ends with id 0. Good ids take effect at once, and bad ones
// do not fail the call: each is reported on its own by a later server error event that carries the
// return code.
unsigned int muteRequest(bool mute, uint64_t id, const uint16_t* clients, const char* returnCode)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    std::string ids;
    // Joined by blanks, since commas already part the arguments in the log: "2 5" for the ids 2
    // and 5. A null array gives an empty text here and is refused further down.
    for (const uint16_t* c = clients; c && *c; ++c)
        ids += (ids.empty() ? "" : " ") + std::to_string(*c);
    logCall(w, mute ? "requestMuteClients" : "requestUnmuteClients", { std::to_string(id), ids, text(returnCode) });
    Handler* h = nullptr;
    if (const unsigned int err
        = establishedCall(w, mute ? Call::requestMuteClients : Call::requestUnmuteClients, id, h))
        return err;
    if (!clients)
        return VOICESDK_ERROR_invalid_argument;
    Server* s = serverOf(w, *h);
    // Copied into a string because the events go out after this call has returned, when the
    // caller's text may be gone.
    const std::string rc = returnCode ? returnCode : "";
    for (const uint16_t* c = clients; *c; ++c) {
        if (!s || !s->clients.count(*c)) {
            postLocked(w, 0, [id, rc] {
                if (auto cb = callbacks().onServerErrorEvent)
                    cb(id, "invalid clientID", VOICESDK_ERROR_invalid_client, rc.c_str(), "");
            });
            continue;
        }
        if (mute)
            h->muted.insert(*c);
        else
            h->muted.erase(*c);
    }
    return VOICESDK_ERROR_ok;
}

// Runs `fn` under the lock for a server of the hook, when it exists.
template <typename F> void onServer(const std::string& host, unsigned int port, F fn)
{
    // An unknown server is passed over without a sign. fn runs with the lock held, so it must use
    // the functions marked as locked and leave callbacks to posted steps.
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    auto it = w.servers.find(serverKey(host, port));
    if (it != w.servers.end())
        fn(w, it->first, it->second);
}

} // namespace

namespace voicesdk {

// Puts servers, devices, failures, timings and the call log back to a known state. The library
// stays initialized if it was, and handlers, registered callbacks and queued steps are not
// touched.
void reset()
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    w.servers.clear();
    resetDevices(w);
    // Not the value the process starts with: after a reset only the simulated devices are there
    // until useSystemDevices is called.
    w.systemDevices = false;
    w.soundRoot = "/";
    w.systemQuery = nullptr;
    w.devicePollMs = systemDevicePollMs;
    w.deviceQueryMs = systemDeviceQueryMs;
    w.deviceQueries = 0;
    w.deviceSignature.clear();
    w.nextDeviceQuery = {};
    w.failures.clear();
    w.calls.clear();
    w.stepMs = 5;
    w.unreachableMs = 200;
    w.levelDb = -20.f;
    w.passwordSeen.clear();
    w.identities = 0;
    // Marked as read, so the next initialization does not bring back what was just cleared.
    // readEnvironmentNow reads it regardless.
    w.environmentRead = true;
    w.initError = 0;
    w.acceptAny = false;
    w.peerNames.clear();
    w.peerServer.clear();
    w.peersTalk = true;
}

void useSystemDevices(const std::string& root, SystemDeviceQuery query)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    // Call it before initialization, which is what starts the polling. If polling already runs,
    // its next round takes the new root and query.
    w.systemDevices = true;
    w.soundRoot = root;
    w.systemQuery = std::move(query);
}

void setSystemDevicePolling(int pollMs, int queryMs)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Used when the next poll is posted and the next query is dated; a poll already in the queue
    // keeps its time.
    w.devicePollMs = pollMs;
    w.deviceQueryMs = queryMs;
}

int systemDeviceQueries()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.deviceQueries;
}

void readEnvironmentNow()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.environmentRead = false;
    // Cleared because reading appends to the list: without this the peers would be there twice.
    w.peerNames.clear();
    w.peerServer.clear();
    readEnvironment(w);
}

void setInitError(unsigned int code)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Read first, so that the environment cannot replace the given code when the library is
    // initialized later.
    readEnvironment(w);
    w.initError = code;
}

bool isInitialized()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.initialized;
}

int handlerCount()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return static_cast<int>(w.handlers.size());
}

void setDevices(Direction dir, std::vector<Device> devices, std::string defaultId)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    DeviceSet& set = w.devices[dirIndex(dir)];
    // The default is not checked against the list. With polling on, the next full query puts the
    // machine's devices back in place of these.
    set.devices = std::move(devices);
    set.defaultId = std::move(defaultId);
    // Before initialization there is nobody to tell, and no worker to run the step.
    if (!w.initialized)
        return;
    const std::string mode = set.mode;
    const int capture = dir == Direction::Capture ? 1 : 0;
    postLocked(w, 0, [mode, capture] {
        if (auto cb = callbacks().onDeviceListCallback)
            cb(mode.c_str(), capture);
    });
}

void setDefaultMode(Direction dir, std::string mode)
{
    World& w = world();
    worldReady();
    std::lock_guard<std::mutex> lock(w.m);
    // No callback tells of this. From now on calls with the old mode are refused as unknown.
    w.devices[dirIndex(dir)].mode = std::move(mode);
}

void failNext(Call call, unsigned int code, int times)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Replaces a failure prepared earlier for the same call; the counts do not add up.
    w.failures[call] = { code, times };
}

void setConnectTiming(int stepMs, int unreachableMs)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.stepMs = stepMs;
    w.unreachableMs = unreachableMs;
}

void addServer(const std::string& host, unsigned int port, const std::string& password)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    addServerLocked(w, serverKey(host, port), password);
}

uint16_t addClient(const std::string& host, unsigned int port, const std::string& nickname)
{
    uint16_t id = 0;
    onServer(host, port, [&](World& w, const std::string& key, Server& s) {
        // Returned through the reference, as onServer runs the function before it returns; without
        // such a server the result stays 0. The posted step runs later and therefore captures by
        // value.
        id = s.nextId++;
        s.clients[id] = nickname;
        const auto handlers = establishedOn(w, key);
        postLocked(w, 0, [handlers, id] { fireMove(handlers, id, 0, 1); });
    });
    return id;
}

void removeClient(const std::string& host, unsigned int port, uint16_t id)
{
    onServer(host, port, [&](World& w, const std::string& key, Server& s) {
        // Taken from all three sets, so that peerTick cannot pick the client again.
        s.clients.erase(id);
        s.talking.erase(id);
        s.peers.erase(id);
        const auto handlers = establishedOn(w, key);
        postLocked(w, 0, [handlers, id] { fireMove(handlers, id, 1, 0); });
    });
}

void moveClient(const std::string& host, unsigned int port, uint16_t id)
{
    onServer(host, port, [&](World& w, const std::string& key, Server&) {
        // Only the event is made, a move from 1 to 2 caused by client 0; the server's own client
        // list has no channels to change.
        const auto handlers = establishedOn(w, key);
        postLocked(w, 0, [handlers, id] {
            const ClientUIFunctions cb = callbacks();
            for (uint64_t h : handlers)
                if (cb.onClientMoveMovedEvent)
                    cb.onClientMoveMovedEvent(h, id, 1, 2, 0, 1);
        });
    });
}

void setTalking(const std::string& host, unsigned int port, uint16_t id, bool talking)
{
    onServer(host, port, [&](World& w, const std::string& key, Server& s) {
        if (talking)
            s.talking.insert(id);
        else
            s.talking.erase(id);
        // Sent to every established handler even if the client was already in that state, so a
        // test can repeat an event.
        for (uint64_t h : establishedOn(w, key))
            postLocked(w, 0, [h, talking, id] { fireTalk(h, talking, id); });
    });
}

namespace {

void dropWith(const std::string& host, unsigned int port, unsigned int errorCode, Farewell farewell)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    const std::string key = serverKey(host, port);
    // Reaches handlers still connecting as well as established ones. Those already disconnected
    // are left out, or they would report a second end. disconnectLocked erases no handler, so the
    // loop may go on.
    for (auto& [id, h] : w.handlers)
        if (h.serverKey == key && h.status != VOICESDK_STATUS_disconnected)
            disconnectLocked(w, id, h, errorCode, farewell);
}

} // namespace

void drop(const std::string& host, unsigned int port, unsigned int errorCode)
{
    dropWith(host, port, errorCode, Farewell::TalkStops);
}

void dropSilently(const std::string& host, unsigned int port, unsigned int errorCode)
{
    dropWith(host, port, errorCode, Farewell::None);
}

void rejectNext(const std::string& host, unsigned int port, unsigned int errorCode)
{
    onServer(host, port, [&](World&, const std::string&, Server& s) { s.rejectNext = errorCode; });
}

void serverError(const std::string& host, unsigned int port, const std::string& message, unsigned int code,
    const std::string& returnCode, const std::string& extra)
{
    onServer(host, port, [&](World& w, const std::string& key, Server&) {
        const auto handlers = establishedOn(w, key);
        // Copies the texts, which belong to the caller and may be gone before the step runs.
        postLocked(w, 0, [=] {
            const ClientUIFunctions cb = callbacks();
            for (uint64_t h : handlers)
                if (cb.onServerErrorEvent)
                    cb.onServerErrorEvent(h, message.c_str(), code, returnCode.c_str(), extra.c_str());
        });
    });
}

void setCaptureLevelDb(float db)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Every handler is judged anew: going from -20 to -60 with the default threshold of -50 ends
    // the talking of each one that depends on voice activation.
    w.levelDb = db;
    for (auto& [id, h] : w.handlers)
        updateOwnTalk(w, id, h);
}

void emitLog(int level, const std::string& text, const std::string& channel, uint64_t id)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Goes past the verbosity check of libraryLog: the line is delivered at any level, as long as
    // a log callback is registered.
    postLocked(w, 0, [=] { fireLog(level, text, channel, id); });
}

void deliverStatus(uint64_t handler, int status, unsigned int error)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Only the callback is called. The handler's stored status stays as it is, and the id need not
    // belong to a handler at all.
    postLocked(w, 0, [=] { fireStatus(handler, status, error); });
}

// Waits until no step is queued or running, later ones included: after a start it returns once the
// connection is established or has failed, if the time suffices. Where device polling or talking
// peers run, a next step is always queued and the wait ends in false. From inside a callback it
// also runs into the timeout, since the worker is busy with that very step.
bool drain(int timeoutMs)
{
    World& w = world();
    std::unique_lock<std::mutex> lock(w.m);
    // Without a worker no step can run, so there is nothing to wait for.
    if (!w.worker.joinable())
        return true;
    return w.idle.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&w] { return (w.queue.empty() && !w.busy) || w.stopping; });
}

std::vector<std::string> calls()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.calls;
}

void clearCalls()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    w.calls.clear();
}

std::vector<std::string> callsNamed(const std::string& name)
{
    std::vector<std::string> out;
    // The bracket is part of the comparison, so "getClient" does not match "getClientList(1)". For
    // "getClientList" that entry gives "1": the name, the opening and the closing bracket are cut
    // off.
    for (const std::string& c : calls())
        if (c.compare(0, name.size() + 1, name + "(") == 0)
            out.push_back(c.substr(name.size() + 1, c.size() - name.size() - 2));
    return out;
}

std::set<uint16_t> mutedClients(uint64_t handler)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, handler);
    return h ? h->muted : std::set<uint16_t> {};
}

int selfInputDeactivated(uint64_t handler)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, handler);
    // -1 stands for an unknown handler as well as for one that never flushed a value.
    return h ? h->inputDeactivated : -1;
}

std::map<std::string, std::string> preprocessor(uint64_t handler)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, handler);
    return h ? h->preprocessor : std::map<std::string, std::string> {};
}

std::string openDevice(uint64_t handler, Direction dir)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, handler);
    return h ? h->device[dirIndex(dir)] : std::string();
}

bool ownTalking(uint64_t handler)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = findHandler(w, handler);
    return h && h->ownTalking;
}

std::string passwordSeenByServer()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.passwordSeen;
}

int identitiesCreated()
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    return w.identities;
}

long liveAllocations()
{
    std::lock_guard<std::mutex> lock(allocationMutex);
    // Blocks the client has not given back yet. A test can compare the number before and after to
    // find a leak; a device pair counts as three.
    return static_cast<long>(allocations.size());
}

} // namespace voicesdk

extern "C" {

unsigned int ts3client_initClientLib(
    const ClientUIFunctions* functionPointers, const void*, int usedLogTypes, const char*, const char* resourcesFolder)
{
    // Prepared errors come before the check for a second initialization, and nothing is changed
    // until all checks have passed, so a failed call can be repeated.
    World& w = world();
    worldReady();
    bool pollDevices = false;
    {
        std::lock_guard<std::mutex> lock(w.m);
        readEnvironment(w);
        logCall(w, "initClientLib", { std::to_string(usedLogTypes), text(resourcesFolder) });
        if (const unsigned int err = injected(w, Call::initClientLib))
            return err;
        if (w.initError)
            return w.initError;
        if (w.initialized)
            return VOICESDK_ERROR_already_initialized;
        // The table is copied, so the caller need not keep its own.
        w.callbacks = functionPointers ? *functionPointers : ClientUIFunctions {};
        // Without this log type the callback is taken out, and fireLog then finds nothing to call.
        if (!(usedLogTypes & VOICESDK_LOGTYPE_userlogging))
            w.callbacks.onUserLoggingMessageCallback = nullptr;
        w.initialized = true;
        w.stopping = false;
        w.nextDeviceQuery = Clock::time_point();
        // The new thread first has to get the lock held here, so it sees the initialization
        // complete before it runs a step.
        w.worker = std::thread(workerLoop);
        libraryLog(w, 4, "client library started");
        if (!w.peerNames.empty() && w.peersTalk)
            postLocked(w, 1000, peerTick);
        pollDevices = w.systemDevices;
    }
    // Outside the lock, which the poll takes itself. This first round runs on the calling thread:
    // the machine's devices are known when the call returns, and the device list callback may come
    // before that.
    if (pollDevices)
        pollSystemDevices();
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_destroyClientLib()
{
    World& w = world();
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(w.m);
        logCall(w, "destroyClientLib");
        if (const unsigned int err = injected(w, Call::destroyClientLib))
            return err;
        if (!w.initialized)
            return VOICESDK_ERROR_not_initialized;
        // From here on callbacks() hands out an empty table, so a step still running finds no
        // function to call.
        w.initialized = false;
        w.stopping = true;
        w.wake.notify_all();
        // Moved out so that the join happens without the lock: the worker needs the lock to finish
        // its step, and waiting for it while holding m would never end.
        worker = std::move(w.worker);
    }
    // No callback runs once this returns: the worker is joined before.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
    else if (worker.joinable())
        worker.detach();
    std::lock_guard<std::mutex> lock(w.m);
    // Steps left over belong to this session and must not run in the next one.
    w.queue.clear();
    // The servers stay for a later initialization, so the own clients have to be taken off them
    // here.
    for (auto& [id, h] : w.handlers)
        if (Server* s = serverOf(w, h))
            s->clients.erase(h.ownId);
    w.handlers.clear();
    w.stopping = false;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_setLogVerbosity(int logVerbosity)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "setLogVerbosity", { std::to_string(logVerbosity) });
    // Works before initialization too, so that the library's first log line is already filtered.
    w.verbosity = logVerbosity;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getErrorMessage(unsigned int errorCode, char** error)
{
    static const std::map<unsigned int, const char*> texts {
        { VOICESDK_ERROR_ok, "ok" },
        { VOICESDK_ERROR_undefined, "undefined error" },
        { VOICESDK_ERROR_ok_no_update, "ok, nothing to update" },
        { VOICESDK_ERROR_invalid_client, "invalid clientID" },
        { VOICESDK_ERROR_not_connected, "not connected" },
        { VOICESDK_ERROR_not_initialized, "client library not initialized" },
        { VOICESDK_ERROR_already_initialized, "client library already initialized" },
        { VOICESDK_ERROR_invalid_handler, "invalid server connection handler ID" },
        { VOICESDK_ERROR_invalid_argument, "invalid argument" },
        { VOICESDK_ERROR_already_connected, "already connecting or connected" },
        { VOICESDK_ERROR_server_unreachable, "voice server unreachable" },
        { VOICESDK_ERROR_bad_password, "invalid server password" },
        { VOICESDK_ERROR_connection_lost, "connection lost" },
        { VOICESDK_ERROR_unknown_mode, "unknown sound device mode" },
        { VOICESDK_ERROR_unknown_device, "unknown sound device" },
        { VOICESDK_ERROR_capture_not_open, "capture device not open" },
        { VOICESDK_ERROR_unknown_preprocessor, "unknown pre-processor value" },
        { VOICESDK_ERROR_injected, "injected failure" },
    };
    // Needs no initialized library. An unknown code is an error of its own and leaves the caller's
    // pointer as it was.
    auto it = texts.find(errorCode);
    if (!error || it == texts.end())
        return VOICESDK_ERROR_invalid_argument;
    *error = copyText(it->second);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_freeMemory(void* pointer)
{
    if (!pointer)
        return VOICESDK_ERROR_ok;
    {
        std::lock_guard<std::mutex> lock(allocationMutex);
        // Only what the library handed out: a foreign or twice freed pointer
        // is refused instead of corrupting the heap.
        if (allocations.erase(pointer) == 0)
            return VOICESDK_ERROR_invalid_argument;
    }
    // Freed only after the pointer has left the set. The other way round, another thread could be
    // given the same address in between, and the erase would remove its record.
    std::free(pointer);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_spawnNewServerConnectionHandler(int port, uint64_t* result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "spawnNewServerConnectionHandler", { std::to_string(port) });
    if (const unsigned int err = injected(w, Call::spawnNewServerConnectionHandler))
        return err;
    if (!w.initialized)
        return VOICESDK_ERROR_not_initialized;
    if (!result)
        return VOICESDK_ERROR_invalid_argument;
    *result = w.nextHandler++;
    // The first handler of the process gets id 1. The port is only logged.
    w.handlers[*result] = Handler {};
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_destroyServerConnectionHandler(uint64_t handler)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "destroyServerConnectionHandler", { std::to_string(handler) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::destroyServerConnectionHandler, handler, h))
        return err;
    // Otherwise the client would stay in the server's list with nobody behind it. No status is
    // sent; steps still queued for the handler look it up, find nothing and end.
    if (Server* s = serverOf(w, *h))
        s->clients.erase(h->ownId);
    w.handlers.erase(handler);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_createIdentity(char** result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "createIdentity");
    if (const unsigned int err = injected(w, Call::createIdentity))
        return err;
    if (!w.initialized)
        return VOICESDK_ERROR_not_initialized;
    if (!result)
        return VOICESDK_ERROR_invalid_argument;
    // Used only under the lock, as the generator is not made for several threads. The result reads
    // "identity-1-" and a random number, so two identities differ by their count in any case.
    static std::mt19937_64 random(std::random_device {}());
    *result = copyText("identity-" + std::to_string(++w.identities) + "-" + std::to_string(random()));
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_startConnection(uint64_t handler, const char* identity, const char* ip, unsigned int port,
    const char* nickname, const char** defaultChannelArray, const char* defaultChannelPassword,
    const char* serverPassword)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // The server password is never part of the call log: tests scan it.
    logCall(w, "startConnection",
        { std::to_string(handler), text(ip), std::to_string(port), text(nickname),
            defaultChannelArray ? text(defaultChannelArray[0]) : "<none>", text(defaultChannelPassword) });
    // A return of ok means only that the attempt has begun; how it ends is told by the status
    // callback.
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::startConnection, handler, h))
        return err;
    if (!identity || !ip || !nickname || !serverPassword || port > 65535)
        return VOICESDK_ERROR_invalid_argument;
    if (h->status != VOICESDK_STATUS_disconnected)
        return VOICESDK_ERROR_already_connected;
    // Set at once, before any callback, so that a second start is refused even if the worker has
    // not yet taken up the first.
    h->status = VOICESDK_STATUS_connecting;
    h->farewell.clear();
    // Steps of the attempt carry this number and give up when it is no longer the handler's.
    const uint64_t generation = ++h->generation;
    h->serverKey = serverKey(ip, port);
    h->nickname = nickname;
    // The password is copied into the step because the caller's text need not outlive the call.
    postLocked(w, 0, [handler, generation, pw = std::string(serverPassword)] { connectStep(handler, generation, pw); });
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_stopConnection(uint64_t handler, const char* quitMessage)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "stopConnection", { std::to_string(handler), text(quitMessage) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::stopConnection, handler, h))
        return err;
    // Stopping an idle handler is no error and reports nothing: a status 0
    // arriving after the next start would read as a drop.
    if (h->status != VOICESDK_STATUS_disconnected)
        disconnectLocked(w, handler, *h, VOICESDK_ERROR_ok);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_setLocalTestMode(uint64_t handler, int status)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "setLocalTestMode", { std::to_string(handler), std::to_string(status) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::setLocalTestMode, handler, h))
        return err;
    // Test mode leaves out input state and voice activation only: the handler still has to be
    // established and its capture device open.
    h->testMode = status != 0;
    updateOwnTalk(w, handler, *h);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getClientList(uint64_t handler, uint16_t** result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "getClientList", { std::to_string(handler) });
    Handler* h = nullptr;
    if (const unsigned int err = establishedCall(w, Call::getClientList, handler, h))
        return err;
    if (!result)
        return VOICESDK_ERROR_invalid_argument;
    Server* s = serverOf(w, *h);
    const size_t n = s ? s->clients.size() : 0;
    // Room for the closing 0: clients 2, 3 and 5 give the array 2, 3, 5, 0. The map keeps the ids
    // in ascending order, and the own client is among them.
    uint16_t* ids = static_cast<uint16_t*>(allocate((n + 1) * sizeof(uint16_t)));
    size_t i = 0;
    if (s)
        for (auto& [id, nick] : s->clients)
            ids[i++] = id;
    ids[i] = 0;
    *result = ids;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getClientID(uint64_t handler, uint16_t* result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "getClientID", { std::to_string(handler) });
    Handler* h = nullptr;
    if (const unsigned int err = establishedCall(w, Call::getClientID, handler, h))
        return err;
    if (!result)
        return VOICESDK_ERROR_invalid_argument;
    *result = h->ownId;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getClientVariableAsString(uint64_t handler, uint16_t clientID, size_t flag, char** result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    // Not in the call log: callbacks look nicknames up on the library's
    // thread, which would make the log's order depend on timing.
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::getClientVariableAsString, handler, h))
        return err;
    if (!result || flag != VOICESDK_CLIENT_nickname)
        return VOICESDK_ERROR_invalid_argument;
    // A connection that has ended can still answer for the clients it knew while its last
    // talk-stops are being delivered. After that, and before a connection is established, the
    // answer is not connected.
    if (h->status != VOICESDK_STATUS_established) {
        auto leaving = h->farewell.find(clientID);
        if (leaving == h->farewell.end())
            return VOICESDK_ERROR_not_connected;
        *result = copyText(leaving->second);
        return VOICESDK_ERROR_ok;
    }
    Server* s = serverOf(w, *h);
    // Without a server the iterator is an empty one that must not be compared, which is why the
    // next condition asks for s first.
    auto it = s ? s->clients.find(clientID) : std::map<uint16_t, std::string>::iterator {};
    if (!s || it == s->clients.end())
        return VOICESDK_ERROR_invalid_client;
    *result = copyText(it->second);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_requestMuteClients(uint64_t handler, const uint16_t* clientIDArray, const char* returnCode)
{
    return muteRequest(true, handler, clientIDArray, returnCode);
}

unsigned int ts3client_requestUnmuteClients(uint64_t handler, const uint16_t* clientIDArray, const char* returnCode)
{
    return muteRequest(false, handler, clientIDArray, returnCode);
}

unsigned int ts3client_setClientSelfVariableAsInt(uint64_t handler, size_t flag, int value)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "setClientSelfVariableAsInt", { std::to_string(handler), std::to_string(flag), std::to_string(value) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::setClientSelfVariableAsInt, handler, h))
        return err;
    if (flag != VOICESDK_SELF_input_deactivated)
        return VOICESDK_ERROR_invalid_argument;
    // Setting the flag again before the flush replaces the value; only the last one counts.
    h->staged[flag] = value;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_flushClientSelfUpdates(uint64_t handler, const char* returnCode)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "flushClientSelfUpdates", { std::to_string(handler), text(returnCode) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::flushClientSelfUpdates, handler, h))
        return err;
    bool changed = false;
    for (auto& [flag, value] : h->staged) {
        // The first flush of 1 differs from the initial -1 and returns ok; flushing 1 again, or
        // with nothing staged, returns that there was no update. A client has to take that code as
        // success. One field is enough for the loop, since only one flag can be staged.
        changed = changed || h->inputDeactivated != value;
        h->inputDeactivated = value;
    }
    h->staged.clear();
    updateOwnTalk(w, handler, *h);
    return changed ? VOICESDK_ERROR_ok : VOICESDK_ERROR_ok_no_update;
}

unsigned int ts3client_getDefaultCaptureMode(char** result)
{
    return defaultMode(Direction::Capture, Call::getDefaultMode, result);
}

unsigned int ts3client_getDefaultPlayBackMode(char** result)
{
    return defaultMode(Direction::Playback, Call::getDefaultMode, result);
}

unsigned int ts3client_getDefaultCaptureDevice(const char* modeID, char*** result)
{
    return defaultDevice(Direction::Capture, modeID, result);
}

unsigned int ts3client_getDefaultPlaybackDevice(const char* modeID, char*** result)
{
    return defaultDevice(Direction::Playback, modeID, result);
}

unsigned int ts3client_getCaptureDeviceList(const char* modeID, char**** result)
{
    return deviceList(Direction::Capture, modeID, result);
}

unsigned int ts3client_getPlaybackDeviceList(const char* modeID, char**** result)
{
    return deviceList(Direction::Playback, modeID, result);
}

unsigned int ts3client_openCaptureDevice(uint64_t handler, const char* modeID, const char* captureDevice)
{
    return openDevice(Direction::Capture, handler, modeID, captureDevice);
}

unsigned int ts3client_openPlaybackDevice(uint64_t handler, const char* modeID, const char* playbackDevice)
{
    return openDevice(Direction::Playback, handler, modeID, playbackDevice);
}

unsigned int ts3client_closeCaptureDevice(uint64_t handler)
{
    return closeDevice(Direction::Capture, handler);
}

unsigned int ts3client_closePlaybackDevice(uint64_t handler)
{
    return closeDevice(Direction::Playback, handler);
}

unsigned int ts3client_setPreProcessorConfigValue(uint64_t handler, const char* ident, const char* value)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    logCall(w, "setPreProcessorConfigValue", { std::to_string(handler), text(ident), text(value) });
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::setPreProcessorConfigValue, handler, h))
        return err;
    if (!ident || !value)
        return VOICESDK_ERROR_invalid_argument;
    if (std::none_of(std::begin(preprocessorNames), std::end(preprocessorNames),
            [ident](const char* n) { return std::strcmp(n, ident) == 0; }))
        return VOICESDK_ERROR_unknown_preprocessor;
    // The value itself is not checked. A "voiceactivation_level" that is no number is stored as
    // given, and floatValue then falls back to -50.
    h->preprocessor[ident] = value;
    updateOwnTalk(w, handler, *h);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getPreProcessorInfoValueFloat(uint64_t handler, const char* ident, float* result)
{
    World& w = world();
    std::lock_guard<std::mutex> lock(w.m);
    Handler* h = nullptr;
    if (const unsigned int err = handlerCall(w, Call::getPreProcessorInfoValueFloat, handler, h))
        return err;
    if (!ident || !result)
        return VOICESDK_ERROR_invalid_argument;
    // The one value that can be read here; the names of the settings above are refused as unknown.
    if (std::strcmp(ident, "decibel_last_period") != 0)
        return VOICESDK_ERROR_unknown_preprocessor;
    // A level needs an open capture device, but no connection. It is the level set by
    // setCaptureLevelDb, the same for every handler.
    if (h->device[0].empty())
        return VOICESDK_ERROR_capture_not_open;
    *result = w.levelDb;
    return VOICESDK_ERROR_ok;
}

} // extern "C"
