/*
 * Accepts TLS connections on the loopback address, reads length-prefixed client events from them
 * and answers with a welcome, a roster, pongs and broadcasts. Bytes go from accept() to onData(),
 * which cuts them into frames, and on to handleFrame(), which acts on nothing but a login until
 * one succeeds. conns_ holds the live connections without a lock, because it is touched on the
 * worker's thread alone; records_ and faults_ are shared with other threads under mutex_.
 */
#include "testsvc/event_worker.h"

#include "testsvc/test_service.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <set>

namespace testsvc {

namespace {

// QTcpServer hands out plain sockets; we want the descriptor to wrap it in TLS.
class DescriptorServer : public QTcpServer {
public:
    // Must be set before listening starts: calling an empty std::function throws.
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

std::string protocolName(QSsl::SslProtocol p)
{
    switch (p) {
    case QSsl::TlsV1_2:
        return "TLSv1.2";
    case QSsl::TlsV1_3:
        return "TLSv1.3";
    default:
        return "other";
    }
}

// The participant as its own update in a room shows it: one voice server
// serves one room, so a room with a voice port of its own puts the audio
// upstream there, and the voices of one room stay out of the others.
Participant inRoom(Participant p, const std::optional<Room>& room)
{
    // Without a room, or with no voice port of its own, the participant's addresses stay as they
    // are.
    if (!room || room->voicePort <= 0)
        return p;
    for (StreamSpec& s : p.streams) {
        if (s.type != clientService::AUDIO || !s.upstream)
            continue;
        QUrl url(QString::fromStdString(s.uri));
        url.setPort(room->voicePort);
        s.uri = url.toString().toStdString();
    }
    return p;
}

} // namespace

// Puts the body's length in front of it as four bytes, highest first, not counting those four. A
// body of 300 bytes gives 00 00 01 2C and a frame of 304 bytes.
QByteArray frameEvent(const clientService::TCPServerEvent& event)
{
    const std::string body = event.SerializeAsString();
    const auto n = static_cast<quint32>(body.size());
    QByteArray frame;
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    frame.append(body.data(), static_cast<int>(body.size()));
    return frame;
}

QByteArray chatEventFrame(const std::string& serializedChat)
{
    // The event's fields in their order, written out: the chat message goes
    // in as it is, without being parsed into a message and written again
    // (a message naming millions of receivers makes millions of strings).
    clientService::TCPServerEvent head;
    head.mutable_replyinfo()->set_statuscode(common::OK);
    std::string body = head.SerializeAsString();
    google::protobuf::io::StringOutputStream out(&body);
    {
        // The inner block matters: the coded stream gives back the buffer space it did not use
        // when it is destroyed, so body has its true length only after that, and the chat bytes
        // must not be appended earlier.
        google::protobuf::io::CodedOutputStream coded(&out);
        coded.WriteTag(
            google::protobuf::internal::WireFormatLite::MakeTag(clientService::TCPServerEvent::kChatMessageFieldNumber,
                google::protobuf::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
        // The length is a varint, seven bits a byte with the lowest first: 300 is written as AC
        // 02.
        coded.WriteVarint32(static_cast<std::uint32_t>(serializedChat.size()));
    }
    body += serializedChat;
    const auto n = static_cast<quint32>(body.size());
    QByteArray frame;
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    frame.append(body.data(), static_cast<int>(body.size()));
    return frame;
}

// Builds one encoded entry and appends it `count` times, so the cost is copying bytes and no
// message object grows. Neither number may be negative, since both are converted to size_t;
// setChatFloodReceivers() clamps them to zero. With `bytes` 0 an entry is just its tag and a zero
// length.
void addReceivers(std::string& serializedChat, int count, int bytes)
{
    // A repeated field's entries may stand anywhere in a message, so these
    // follow the ones it has: tag, length, the bytes.
    std::string entry;
    {
        google::protobuf::io::StringOutputStream out(&entry);
        google::protobuf::io::CodedOutputStream coded(&out);
        coded.WriteTag(google::protobuf::internal::WireFormatLite::MakeTag(common::ChatMessage::kReceiverFieldNumber,
            google::protobuf::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
        coded.WriteVarint32(static_cast<std::uint32_t>(bytes));
    }
    entry.append(std::size_t(bytes), 'r');
    serializedChat.reserve(serializedChat.size() + entry.size() * std::size_t(count));
    for (int i = 0; i < count; ++i)
        serializedChat += entry;
}

// `self` tells the receiving client that the update is about its own user, so one participant
// needs different events for different receivers. Empty initials or city leave their metadata key
// out altogether.
clientService::TCPServerEvent userUpdateEvent(const Participant& p, bool self)
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(common::USER_UPDATE);
    auto* u = ev.mutable_userstreamreply();
    u->set_userid(p.userId);
    u->set_displayname(p.displayName);
    u->set_state(static_cast<clientService::UserState>(p.state));
    u->set_subroomid(p.subRoomId);
    u->set_self(self);
    u->set_fake(p.fake);
    auto* perm = u->mutable_permissions();
    perm->set_admin(p.admin);
    perm->set_promote(p.promote);
    perm->set_screen(p.screen);
    perm->set_vip(p.vip);
    if (!p.initials.empty())
        (*u->mutable_metadata())["initials"] = p.initials;
    if (!p.city.empty())
        (*u->mutable_metadata())["city"] = p.city;
    for (const auto& s : p.streams) {
        // The map is keyed by stream id, so of two streams with the same id the later one
        // overwrites the earlier.
        auto& stream = (*u->mutable_mediastreams())[s.id];
        stream.set_type(static_cast<clientService::StreamType>(s.type));
        stream.set_uri(s.uri);
        stream.set_active(s.active);
        stream.set_upstream(s.upstream);
    }
    return ev;
}

EventWorker::EventWorker(ServiceState& state, EventServerOptions options)
    : state_(state)
    , options_(std::move(options))
{
}

EventWorker::~EventWorker() = default;

// Has to run on the worker's thread, because the server and the sockets made later are children of
// this object and live there. Returns the port actually bound, which matters when options_.port is
// 0 and the system picks one, or 0 on failure.
int EventWorker::listen()
{
    cert_ = QSslCertificate(QByteArray::fromStdString(readPkiFile(options_.cert + ".crt")), QSsl::Pem);
    const QByteArray keyPem = QByteArray::fromStdString(readPkiFile(options_.cert + ".key"));
    // QSslKey must be told the algorithm and is null if the PEM data does not fit it, so RSA is
    // tried first and then EC.
    key_ = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key_.isNull())
        key_ = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    auto* server = new DescriptorServer;
    server->setParent(this);
    server->onIncoming = [this](qintptr d) { accept(d); };
    server_ = server;
    if (!server_->listen(QHostAddress::LocalHost, static_cast<quint16>(options_.port)))
        return 0;
    return server_->serverPort();
}

void EventWorker::stop()
{
    if (server_)
        server_->close();
    for (auto& [socket, c] : conns_) {
        // Cut off first, since abort() can emit disconnected at once, and onClosed() would then
        // erase from conns_ while this loop walks it.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    conns_.clear();
}

std::vector<ConnectionRecord> EventWorker::records() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return records_;
}

void EventWorker::setFaults(const EventFaults& faults)
{
    std::lock_guard<std::mutex> g(mutex_);
    faults_ = faults;
}

EventFaults EventWorker::faults() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return faults_;
}

// Runs `change` with mutex_ held, so it must not call records(), faults() or withRecord() itself.
// The index in the connection stays valid because records_ only grows, whereas a stored pointer
// would break when the vector reallocates.
void EventWorker::withRecord(const Conn& c, const std::function<void(ConnectionRecord&)>& change)
{
    std::lock_guard<std::mutex> g(mutex_);
    change(records_[static_cast<std::size_t>(c.record)]);
}

void EventWorker::accept(qintptr descriptor)
{
    Conn c;
    {
        std::lock_guard<std::mutex> g(mutex_);
        ConnectionRecord r;
        // The id is also the index in records_: the third connection gets id 2. The record is
        // added before the socket is set up and outlives the connection.
        r.id = static_cast<int>(records_.size());
        records_.push_back(r);
        c.record = r.id;
    }
    if (options_.stallHandshake) {
        // Take the TCP connection and never say a word.
        auto* plain = new QTcpSocket(this);
        plain->setSocketDescriptor(descriptor);
        c.socket = plain;
        connect(plain, &QTcpSocket::disconnected, this, [this, plain] { onClosed(plain); });
        conns_[plain] = c;
        return;
    }
    auto* s = new QSslSocket(this);
    if (!s->setSocketDescriptor(descriptor)) {
        delete s;
        return;
    }
    // Certificate, protocol and ciphers have to be in place before startServerEncryption() below,
    // which begins the handshake with them.
    QSslConfiguration tls = s->sslConfiguration();
    tls.setLocalCertificate(cert_);
    tls.setPrivateKey(key_);
    tls.setProtocol(options_.tls12Only ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    if (!options_.ciphers.empty()) {
        QList<QSslCipher> list;
        for (const QString& name : QString::fromStdString(options_.ciphers).split(':'))
            list.append(QSslCipher(name));
        tls.setCiphers(list);
    }
    s->setSslConfiguration(tls);
    c.socket = s;
    conns_[s] = c;
    connect(s, &QSslSocket::encrypted, this, [this, s] {
        withRecord(conns_[s], [s](ConnectionRecord& r) {
            r.encrypted = true;
            r.protocol = protocolName(s->sessionProtocol());
            r.cipher = s->sessionCipher().name().toStdString();
        });
        // Only now: before the handshake, what arrives is the TLS hello, and
        // reading it here would take it away from the handshake.
        connect(s, &QSslSocket::readyRead, this, [this, s] { onData(s); });
        // Client data that came in with the end of the handshake may be decrypted already, and no
        // later readyRead need announce it. With nothing to read the call does no harm.
        onData(s);
    });
    // Queued: a write to a peer that has gone emits this from inside the
    // write, and the handler that wrote still holds the connection's entry.
    connect(
        s, &QSslSocket::disconnected, this, [this, s] { onClosed(s); }, Qt::QueuedConnection);
    connect(s, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, [] {});
    // The socket is the timer's context, so the delayed start is dropped if the socket is deleted
    // first.
    if (options_.handshakeDelayMs > 0)
        QTimer::singleShot(options_.handshakeDelayMs, s, [s] { s->startServerEncryption(); });
    else
        s->startServerEncryption();
}

// Collects bytes until whole frames are there, as one read may bring part of a frame or several.
// Every complete frame is handled in order, and a rest stays in the buffer for the next call.
void EventWorker::onData(QTcpSocket* socket)
{
    auto it = conns_.find(socket);
    if (it == conns_.end())
        return;
    Conn& c = it->second;
    c.buffer.append(socket->readAll());
    while (c.buffer.size() >= 4 && conns_.count(socket)) {
        const auto* b = reinterpret_cast<const unsigned char*>(c.buffer.constData());
        const quint64 len = (quint64(b[0]) << 24) | (quint64(b[1]) << 16) | (quint64(b[2]) << 8) | quint64(b[3]);
        // Checked on the announced length, before the body is awaited, so a huge frame is never
        // collected. With the default limit a body of 1048576 bytes still passes and one more byte
        // ends the connection. The limit also keeps len within the int that the parser takes.
        if (len > static_cast<quint64>(options_.maxFrameBytes)) {
            socket->abort();
            return;
        }
        // For a length of 300 the buffer must hold 304 bytes; until then the prefix stays in place
        // and is read again next time.
        if (static_cast<quint64>(c.buffer.size()) < len + 4)
            return;
        clientService::TCPClientEvent ev;
        const bool ok = ev.ParseFromArray(c.buffer.constData() + 4, static_cast<int>(len));
        c.buffer.remove(0, static_cast<int>(len + 4));
        if (!ok) {
            socket->abort();
            return;
        }
        handleFrame(c, ev);
    }
}

// Records each frame before judging it, so tests also see the ones that are refused or ignored.
// Before login, a frame other than a login with a token is refused when strictOrder is set and
// otherwise dropped without an answer. After login, ping and close have an effect and other frames
// are only recorded.
void EventWorker::handleFrame(Conn& c, const clientService::TCPClientEvent& event)
{
    ReceivedFrame f;
    f.requestId = event.accessinfo().requestid();
    f.hasToken = !event.accessinfo().accesstoken().empty();
    if (event.has_userstreamrequest()) {
        f.kind = "auth";
        f.roomId = event.userstreamrequest().roomid();
    } else if (event.has_pingrequest()) {
        f.kind = "ping";
    } else if (event.has_userstreamclose()) {
        f.kind = "close";
        f.closeReason = event.userstreamclose().reason();
    } else {
        f.kind = "other";
    }
    withRecord(c, [&](ConnectionRecord& r) { r.frames.push_back(f); });

    if (!c.loggedIn) {
        if (f.kind == "auth" && f.hasToken) {
            login(c, event);
            return;
        }
        if (options_.strictOrder) {
            withRecord(c, [](ConnectionRecord& r) { r.orderViolation = true; });
            refuse(c, common::PROTOCOL_ERROR, "log in first", f.requestId);
        }
        return;
    }
    if (f.kind == "ping") {
        if (faults().silent)
            return;
        clientService::TCPServerEvent pong;
        pong.mutable_replyinfo()->set_statuscode(common::PONG);
        pong.mutable_replyinfo()->set_requestid(f.requestId);
        send(c, pong);
    } else if (f.kind == "close") {
        // Close reasons become the state the others see before the departure.
        int stateNow = clientService::LEFT_ROOM;
        if (f.closeReason == clientService::QUITTING)
            stateNow = clientService::QUIT;
        else if (f.closeReason == clientService::CLIENT_UPDATING)
            stateNow = clientService::UPDATING;
        // Set before the announcement so that onClosed(), which follows the disconnect, does not
        // announce the same departure again as a timeout.
        c.leaving = true;
        announceLeave(c, stateNow);
        c.socket->disconnectFromHost();
    }
}

// Checks token, room membership and whether the room is open, in that order, and refuses at the
// first failure. A good login gets its welcome and roster in one write: first the user itself,
// then the other connected users, then the fake participants. Only then do the others in the room
// hear of the newcomer.
void EventWorker::login(Conn& c, const clientService::TCPClientEvent& event)
{
    const std::string& reqId = event.accessinfo().requestid();
    const auto who = state_.participantForToken(event.accessinfo().accesstoken());
    if (!who)
        return refuse(c, common::AUTHENTICATION_ERROR, "unknown token", reqId);
    const std::string& roomId = event.userstreamrequest().roomid();
    const auto room = state_.room(roomId);
    if (!room || !who->rooms.count(roomId))
        return refuse(c, common::ROOM_ID_INVALID, "unknown room", reqId);
    if (!room->open)
        return refuse(c, common::ROOM_INVALID, "room is closed", reqId);

    // Set ahead of the fault checks, so a login that silent or rejectLogin cuts short below still
    // counts as logged in for later frames and for sendRawToAll().
    c.loggedIn = true;
    c.userId = who->userId;
    c.roomId = roomId;
    withRecord(c, [&](ConnectionRecord& r) { r.userId = who->userId; });
    // One copy serves the whole login, so a setFaults() from another thread cannot change the
    // rules halfway.
    const EventFaults f = faults();
    if (f.silent)
        return;
    if (f.rejectLogin) {
        sendRaw(c, f.afterLogin);
        return;
    }

    clientService::TCPServerEvent welcome;
    welcome.mutable_replyinfo()->set_statuscode(common::WELCOME);
    welcome.mutable_replyinfo()->set_statusmessage("testsvc 1.0");
    welcome.mutable_replyinfo()->set_requestid(reqId);
    QByteArray burst = frameEvent(welcome);
    burst += frameEvent(userUpdateEvent(inRoom(*who, state_.room(roomId)), true));
    // Keeps each user to one roster entry. It starts with the user logging in, whose own
    // connections socketsIn() returns too; a user with two connections is inserted at the first
    // and skipped at the second.
    std::set<std::string> listed { who->userId };
    for (QTcpSocket* s : socketsIn(roomId)) {
        const Conn* other = connection(s);
        if (listed.insert(other->userId).second) {
            if (const auto p = state_.participant(other->userId))
                burst += frameEvent(userUpdateEvent(*p, false));
        }
    }
    // Fake participants have no connection to be found by, so they come from the state. Real ones
    // are listed only while connected.
    for (const auto& p : state_.participantsIn(roomId)) {
        if (p.fake && listed.insert(p.userId).second)
            burst += frameEvent(userUpdateEvent(p, false));
    }
    sendRaw(c, burst);
    for (QTcpSocket* s : socketsIn(roomId)) {
        Conn* other = connection(s);
        if (other && other != &c && other->userId != c.userId)
            send(*other, userUpdateEvent(*who, false));
    }
    // A broadcast that this sets off through EventServer is queued to this thread, so it goes out
    // after this handler ends, behind the roster and afterLogin.
    state_.joined(roomId, who->userId);
    if (!f.afterLogin.isEmpty())
        sendRaw(c, f.afterLogin);
    // disconnectFromHost() sends what is still waiting before it closes, where abort() would
    // discard it. As `leaving` is not set, the others are told of a timeout.
    if (f.closeAfterLogin)
        c.socket->disconnectFromHost();
}

// Echoes the request id so the client can match the answer, then closes once the reply has been
// written out. It is called only before loggedIn is set, so onClosed() announces no departure.
void EventWorker::refuse(Conn& c, int statusCode, const std::string& message, const std::string& requestId)
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(static_cast<common::ReplyStatusCode>(statusCode));
    ev.mutable_replyinfo()->set_statusmessage(message);
    ev.mutable_replyinfo()->set_requestid(requestId);
    send(c, ev);
    c.socket->disconnectFromHost();
}

void EventWorker::send(Conn& c, const clientService::TCPServerEvent& event)
{
    sendRaw(c, frameEvent(event));
}

void EventWorker::sendRaw(Conn& c, const QByteArray& bytes)
{
    if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState && !bytes.isEmpty()) {
        c.socket->write(bytes);
        // Hands the bytes to the system now and not on return to the event loop, which is what
        // sync() promises its callers.
        c.socket->flush();
    }
}

// Gives the logged-in connections of a room that have not said goodbye. The result is a list of
// its own, so callers can write to sockets without walking conns_, and they look each entry up
// again with connection().
std::vector<QTcpSocket*> EventWorker::socketsIn(const std::string& roomId) const
{
    std::vector<QTcpSocket*> out;
    for (const auto& [socket, c] : conns_) {
        if (c.loggedIn && !c.leaving && c.roomId == roomId)
            out.push_back(socket);
    }
    return out;
}

EventWorker::Conn* EventWorker::connection(QTcpSocket* socket)
{
    const auto it = conns_.find(socket);
    return it == conns_.end() ? nullptr : &it->second;
}

// Sends each other user in the room two frames: an update carrying the final state, then the leave
// itself. The order lets a client learn why someone goes before the entry disappears. A user
// unknown to the state is not announced, and the user's own other connections are passed over.
void EventWorker::announceLeave(const Conn& c, int stateNow)
{
    auto p = state_.participant(c.userId);
    if (!p)
        return;
    p->state = stateNow;
    clientService::TCPServerEvent leave;
    leave.mutable_replyinfo()->set_statuscode(common::USER_LEAVE);
    leave.mutable_userstreamreply()->set_userid(c.userId);
    for (QTcpSocket* s : socketsIn(c.roomId)) {
        Conn* other = connection(s);
        if (!other || other == &c || other->userId == c.userId)
            continue;
        send(*other, userUpdateEvent(*p, false));
        send(*other, leave);
    }
}

void EventWorker::onClosed(QTcpSocket* socket)
{
    auto it = conns_.find(socket);
    if (it == conns_.end())
        return;
    // Copied and erased first, so the announcement below can no longer pick this connection as a
    // receiver. The lookup above makes a second call for the same socket harmless.
    Conn c = it->second;
    conns_.erase(it);
    withRecord(c, [](ConnectionRecord& r) { r.closed = true; });
    // A connection that ends without a close frame is reported as timed out, whatever ended it.
    if (c.loggedIn && !c.leaving)
        announceLeave(c, clientService::TIMED_OUT);
    socket->deleteLater();
}

// Reaches logged-in connections of all rooms, including those already leaving. The bytes go out as
// given, with no length added, so a caller can send broken framing on purpose.
void EventWorker::sendRawToAll(QByteArray bytes)
{
    std::vector<QTcpSocket*> sockets;
    for (const auto& [socket, c] : conns_) {
        if (c.loggedIn)
            sockets.push_back(socket);
    }
    for (QTcpSocket* s : sockets) {
        if (Conn* c = connection(s))
            sendRaw(*c, bytes);
    }
}

void EventWorker::dropAll()
{
    // Collected first because abort() on a stalled plain socket runs onClosed() at once, which
    // erases from conns_. The pointers stay valid meanwhile, as onClosed() deletes sockets only
    // later.
    std::vector<QTcpSocket*> sockets;
    for (auto& [socket, c] : conns_)
        sockets.push_back(socket);
    for (QTcpSocket* s : sockets)
        s->abort();
}

// Each receiver gets an event of its own making: the user's own connections get self set and the
// room's voice port in the audio upstream, the others the participant as it stands.
void EventWorker::broadcastUserUpdate(std::string roomId, Participant p)
{
    for (QTcpSocket* s : socketsIn(roomId)) {
        Conn* c = connection(s);
        if (!c)
            continue;
        const bool self = c->userId == p.userId;
        send(*c, userUpdateEvent(self ? inRoom(p, state_.room(roomId)) : p, self));
    }
}

// Sends the leave alone, without the state update that announceLeave() puts before it, and does
// not leave out the user's own connections.
void EventWorker::broadcastUserLeft(std::string roomId, std::string userId)
{
    clientService::TCPServerEvent leave;
    leave.mutable_replyinfo()->set_statuscode(common::USER_LEAVE);
    leave.mutable_userstreamreply()->set_userid(userId);
    for (QTcpSocket* s : socketsIn(roomId)) {
        if (Conn* c = connection(s))
            send(*c, leave);
    }
}

void EventWorker::broadcastChat(std::string roomId, std::string serializedChat)
{
    // Built once and sent to each receiver, so a large chat message is not encoded again for every
    // connection.
    const QByteArray frame = chatEventFrame(serializedChat);
    for (QTcpSocket* s : socketsIn(roomId)) {
        if (Conn* c = connection(s))
            sendRaw(*c, frame);
    }
}

} // namespace testsvc
