#pragma once

// What our test meeting service knows: rooms, access tokens and the
// participants they stand for, who is in which room, the faults to inject per
// method, and a record of every request received. Shared by the gRPC handlers
// (gRPC's threads) and the event server (its own thread), hence one mutex.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsvc {

struct StreamSpec {
    std::string id;
    int type = 0; // clientService::StreamType
    std::string uri;
    bool active = true;
    bool upstream = false;
};

struct Participant {
    std::string userId;
    std::string displayName;
    std::string initials;
    std::string city;
    bool admin = false;
    bool promote = false;
    bool screen = false;
    bool vip = false;
    bool fake = false;
    int state = 0; // clientService::UserState
    std::string subRoomId;
    std::set<std::string> rooms; // rooms this participant may join
    std::vector<StreamSpec> streams;
};

struct Room {
    std::string id;
    std::string displayName;
    std::string host;
    bool open = true; // a closed room refuses RoomInfo with ROOM_INVALID
    // The port of the room's own voice server, which the own audio upstream
    // names in this room; 0: the participant's URL as it is.
    int voicePort = 0;
};

// Faults of one method, applied to its next replies until cleared.
struct Fault {
    int delayMs = 0;
    std::optional<int> statusCode; // forced replyInfo.statusCode
    std::optional<std::string> statusMessage;
    bool omitReplyInfo = false;
    std::optional<int> grpcError; // a grpc::StatusCode other than OK
    bool unparseableReply = false; // reply bytes that do not parse (invalid UTF-8)
    std::optional<std::string> tcpHost; // RoomInfo only
};

struct RecordedRequest {
    std::string method; // "RoomList", "Ping", ...
    std::string requestId;
    bool hasToken = false;
    std::string body; // the serialized request, for tests to parse
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

// Told about changes that the event connections must see.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void userUpdated(const std::string& roomId, const Participant& p) = 0;
    virtual void userLeft(const std::string& roomId, const std::string& userId) = 0;
    virtual void chat(const std::string& roomId, const std::string& serializedChatMessage) = 0;
};

class ServiceState {
public:
    void addRoom(const Room& room);
    void addToken(const std::string& token, const Participant& participant);
    void removeToken(const std::string& token);

    std::optional<Participant> participantForToken(const std::string& token) const;
    std::optional<Participant> participant(const std::string& userId) const;
    // Changes a participant in place; false when unknown.
    bool updateParticipant(const std::string& userId, const std::function<void(Participant&)>& change);
    // A participant without a token (fake participants).
    void addParticipant(const Participant& participant);
    void removeParticipant(const std::string& userId);
    std::optional<Room> room(const std::string& roomId) const;
    std::vector<Room> roomsOf(const Participant& participant) const;
    // Participants allowed in a room, fake ones included.
    std::vector<Participant> participantsIn(const std::string& roomId) const;

    void setFault(const std::string& method, const Fault& fault);
    void clearFaults();
    Fault fault(const std::string& method) const;

    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests(const std::string& method = {}) const;
    void clearRequests();

    // RoomInfo refuses smaller versions with VERSION_OUTDATED (999999 always passes by default).
    void setMinClientVersion(int version);
    int minClientVersion() const;
    // Where the event server listens: RoomInfo answers tcpHost "127.0.0.1:<port>".
    void setEventPort(int port);
    int eventPort() const;

    void setEventSink(EventSink* sink);
    EventSink* eventSink() const;

    // Told on the event server's thread each time a participant's event
    // stream has logged in to a room and received its roster. Runs under a
    // lock of its own, so that clearing it waits for a call in progress: an
    // observer must not call back into it.
    using JoinObserver = std::function<void(const std::string& roomId, const std::string& userId)>;
    void setJoinObserver(JoinObserver observer);
    void joined(const std::string& roomId, const std::string& userId) const;

    // A fresh id for service-made objects (chat messages, fake participants).
    std::string newId(const std::string& prefix);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Room> rooms_;
    std::map<std::string, std::string> tokens_; // token bytes -> userId
    std::map<std::string, Participant> participants_;
    std::map<std::string, Fault> faults_;
    std::vector<RecordedRequest> requests_;
    int minClientVersion_ = 0;
    int eventPort_ = 0;
    EventSink* sink_ = nullptr;
    mutable std::mutex joinMutex_;
    JoinObserver joinObserver_;
    unsigned nextId_ = 1;
};

} // namespace testsvc
