/*
 * Holds the rooms, tokens, participants, faults and recorded requests that the test service
 * answers from, shared between threads. Lookups return copies made under the lock, so a result is
 * a snapshot that later changes do not reach; changes go back through updateParticipant or
 * addParticipant. The mutexes are not recursive, so a callback run under one must not call a
 * method that takes the same one. The join observer has a mutex of its own and may therefore use
 * the rest of the state.
 */
#include "testsvc/service_state.h"

namespace testsvc {

void ServiceState::addRoom(const Room& room)
{
    std::lock_guard<std::mutex> g(mutex_);
    rooms_[room.id] = room;
}

// The token maps to the user id, not to a copy of the participant, so several tokens can share one
// user and all see later updates. Adding a known user again replaces the stored one, changed flags
// included.
void ServiceState::addToken(const std::string& token, const Participant& participant)
{
    std::lock_guard<std::mutex> g(mutex_);
    tokens_[token] = participant.userId;
    participants_[participant.userId] = participant;
}

// The participant stays in the roster; only this way of finding it is gone.
void ServiceState::removeToken(const std::string& token)
{
    std::lock_guard<std::mutex> g(mutex_);
    tokens_.erase(token);
}

// Empty both for an unknown token and for a token whose participant has been removed.
std::optional<Participant> ServiceState::participantForToken(const std::string& token) const
{
    std::lock_guard<std::mutex> g(mutex_);
    const auto t = tokens_.find(token);
    if (t == tokens_.end())
        return std::nullopt;
    const auto p = participants_.find(t->second);
    if (p == participants_.end())
        return std::nullopt;
    return p->second;
}

std::optional<Participant> ServiceState::participant(const std::string& userId) const
{
    std::lock_guard<std::mutex> g(mutex_);
    const auto p = participants_.find(userId);
    if (p == participants_.end())
        return std::nullopt;
    return p->second;
}

// Runs `change` on the stored object with mutex_ held, so it must not call back into methods that
// lock it. For an unknown user it returns false without running it.
bool ServiceState::updateParticipant(const std::string& userId, const std::function<void(Participant&)>& change)
{
    std::lock_guard<std::mutex> g(mutex_);
    const auto p = participants_.find(userId);
    if (p == participants_.end())
        return false;
    change(p->second);
    return true;
}

// Adds no token, so such a user cannot be found through participantForToken unless a token for
// that id exists.
void ServiceState::addParticipant(const Participant& participant)
{
    std::lock_guard<std::mutex> g(mutex_);
    participants_[participant.userId] = participant;
}

// Tokens of this user are kept; they resolve again if the same id is added later.
void ServiceState::removeParticipant(const std::string& userId)
{
    std::lock_guard<std::mutex> g(mutex_);
    participants_.erase(userId);
}

std::optional<Room> ServiceState::room(const std::string& roomId) const
{
    std::lock_guard<std::mutex> g(mutex_);
    const auto r = rooms_.find(roomId);
    if (r == rooms_.end())
        return std::nullopt;
    return r->second;
}

std::vector<Room> ServiceState::roomsOf(const Participant& participant) const
{
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Room> out;
    for (const auto& id : participant.rooms) {
        // Ids without a stored room are skipped, so the result can be shorter than the
        // participant's own list.
        const auto r = rooms_.find(id);
        if (r != rooms_.end())
            out.push_back(r->second);
    }
    return out;
}

std::vector<Participant> ServiceState::participantsIn(const std::string& roomId) const
{
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Participant> out;
    for (const auto& [id, p] : participants_) {
        if (p.rooms.count(roomId))
            out.push_back(p);
    }
    return out;
}

void ServiceState::setFault(const std::string& method, const Fault& fault)
{
    std::lock_guard<std::mutex> g(mutex_);
    faults_[method] = fault;
}

void ServiceState::clearFaults()
{
    std::lock_guard<std::mutex> g(mutex_);
    faults_.clear();
}

// Reading a fault does not use it up: it applies to each call until replaced or cleared. A method
// without one gets a default Fault.
Fault ServiceState::fault(const std::string& method) const
{
    std::lock_guard<std::mutex> g(mutex_);
    const auto f = faults_.find(method);
    return f == faults_.end() ? Fault() : f->second;
}

void ServiceState::record(RecordedRequest request)
{
    std::lock_guard<std::mutex> g(mutex_);
    requests_.push_back(std::move(request));
}

// An empty name selects the requests of all methods, in the order they were recorded.
std::vector<RecordedRequest> ServiceState::requests(const std::string& method) const
{
    std::lock_guard<std::mutex> g(mutex_);
    if (method.empty())
        return requests_;
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.method == method)
            out.push_back(r);
    }
    return out;
}

void ServiceState::clearRequests()
{
    std::lock_guard<std::mutex> g(mutex_);
    requests_.clear();
}

void ServiceState::setMinClientVersion(int version)
{
    std::lock_guard<std::mutex> g(mutex_);
    minClientVersion_ = version;
}

int ServiceState::minClientVersion() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return minClientVersion_;
}

void ServiceState::setEventPort(int port)
{
    std::lock_guard<std::mutex> g(mutex_);
    eventPort_ = port;
}

int ServiceState::eventPort() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return eventPort_;
}

void ServiceState::setEventSink(EventSink* sink)
{
    std::lock_guard<std::mutex> g(mutex_);
    sink_ = sink;
}

// The lock covers only the reading of the pointer. Callers use the sink after it is released, so
// the sink has to outlive those calls.
EventSink* ServiceState::eventSink() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return sink_;
}

void ServiceState::setJoinObserver(JoinObserver observer)
{
    std::lock_guard<std::mutex> g(joinMutex_);
    joinObserver_ = std::move(observer);
}

// The observer runs with joinMutex_ held, so setJoinObserver waits for a running one, and once it
// returns the old observer is not called again. The observer must not call setJoinObserver itself.
void ServiceState::joined(const std::string& roomId, const std::string& userId) const
{
    std::lock_guard<std::mutex> g(joinMutex_);
    if (joinObserver_)
        joinObserver_(roomId, userId);
}

// One counter serves all prefixes, so "msg-4" may be followed by "fake-5"; a number is not reused
// under another prefix.
std::string ServiceState::newId(const std::string& prefix)
{
    std::lock_guard<std::mutex> g(mutex_);
    return prefix + "-" + std::to_string(nextId_++);
}

} // namespace testsvc
