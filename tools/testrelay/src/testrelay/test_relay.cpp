/*
 * Accepts TLS connections on localhost and plays the relay's side of the protocol. Each socket's
 * bytes are cut into length-prefixed protobuf messages; the first must be a stream request, and
 * after that frames and pointer states from a live connection go to the other live connections
 * with the same stream id. An open connection has an entry in connections_, and its record in
 * records_ stays after it closes, both under one id. Replies and feed frames leave through
 * sendRaw, relayed traffic through forward, and both hold their bytes back during a stall.
 */
#include "testrelay/test_relay.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <stdexcept>

namespace testrelay {

namespace {

// Hands the bare descriptor to a callback, where QTcpServer would queue a plain QTcpSocket, so
// that the relay can wrap it in a QSslSocket with its own TLS settings.
class Server : public QTcpServer {
public:
    explicit Server(std::function<void(qintptr)> onIncoming, QObject* parent)
        : QTcpServer(parent)
        , onIncoming_(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming_(descriptor); }

private:
    std::function<void(qintptr)> onIncoming_;
};

QByteArray readFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("file missing: " + file.fileName().toStdString());
    return file.readAll();
}

QByteArray readPkiFile(const QString& name)
{
    return readFileAt(pkiDir() + QLatin1Char('/') + name);
}

// The largest length that three groups of 7 bits can hold: 21 bits, or 2097151 bytes.
constexpr quint32 kMaxBody = 0x1FFFFF;
// An unpaced feed keeps this much unsent on a connection: enough that the
// client never waits for us, little enough that we hold no backlog.
constexpr qint64 kFeedLowWater = 4 * 1024 * 1024;
const QByteArray kGarbage("\xff\xff\xff\xff", 4); // a header of three continuation bytes, which no framing accepts

} // namespace

// What is needed only while the socket is open. Anything to be looked up after the close belongs
// in the ConnectionRecord.
struct TestRelay::Connection {
    QSslSocket* socket = nullptr;
    // Decrypted bytes that do not yet make a whole message.
    QByteArray buffer;
    // While set, onData leaves incoming bytes in the socket.
    bool paused = false;
    bool stalled = false;
    QByteArray held; // what a stall keeps back
    quint32 fed = 0; // feed frames sent
};

QString pkiDir()
{
    const QString env = qEnvironmentVariable("OSTREL_PKI_DIR");
    return env.isEmpty() ? QStringLiteral(OSTREL_DEFAULT_PKI_DIR) : env;
}

// A missing file throws, but a file without a PEM certificate gives a null certificate, which the
// caller has to check.
QSslCertificate pkiCertificate(const QString& name)
{
    return QSslCertificate(readPkiFile(name + QStringLiteral(".crt")), QSsl::Pem);
}

// Puts the body's length in front of it as a varint, lowest 7 bits first, with the top bit set on
// every byte but the last. A body of 300 bytes gets AC 02: 300 & 0x7F is 44, sent as 0xAC, and 300
// >> 7 is 2. An empty body still gets one zero byte. takeFrame reads no more than three header
// bytes, so a body has to stay within kMaxBody.
QByteArray frame(const google::protobuf::MessageLite& msg)
{
    const std::string body = msg.SerializeAsString();
    QByteArray out;
    quint32 n = static_cast<quint32>(body.size());
    do {
        const char group = static_cast<char>(n & 0x7F);
        n >>= 7;
        out.append(n ? static_cast<char>(group | 0x80) : group);
    } while (n);
    out.append(body.data(), static_cast<int>(body.size()));
    return out;
}

// Returns 1 with one message moved from the front of buffer into body, 0 if more bytes must arrive
// first, and -1 if a third header byte still announces another. Unless it returns 1 the buffer is
// unchanged, so a caller can append and try again. Header AC 02 gives 44 + (2 << 7) = 300, and 302
// bytes are then removed.
int takeFrame(QByteArray& buffer, QByteArray& body)
{
    quint32 length = 0;
    int header = 0;
    for (;; ++header) {
        if (header == 3)
            return -1;
        if (header == buffer.size())
            return 0;
        const auto byte = static_cast<quint8>(buffer.at(header));
        length |= static_cast<quint32>(byte & 0x7F) << (7 * header);
        if (!(byte & 0x80))
            break;
    }
    if (length > kMaxBody)
        return -1;
    const int total = header + 1 + static_cast<int>(length);
    if (buffer.size() < total)
        return 0;
    body = buffer.mid(header + 1, static_cast<int>(length));
    buffer.remove(0, total);
    return 1;
}

std::vector<marlix::VideoFrame> readFeed(const QString& path)
{
    QByteArray bytes = readFileAt(path);
    std::vector<marlix::VideoFrame> frames;
    QByteArray body;
    while (takeFrame(bytes, body) == 1) {
        marlix::VideoFrame f;
        if (!f.ParseFromArray(body.constData(), body.size()))
            throw std::runtime_error("feed frame does not parse: " + path.toStdString());
        frames.push_back(std::move(f));
    }
    // The loop ends alike on a clean end, a cut-off message and a corrupt header; only the last
    // two leave bytes behind.
    if (!bytes.isEmpty() || frames.empty())
        throw std::runtime_error("not a feed file: " + path.toStdString());
    return frames;
}

// Writes the framing that readFeed takes apart. After a false return the file may be there in
// part.
bool writeFeed(const QString& path, const std::vector<marlix::VideoFrame>& frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto& f : frames)
        if (file.write(frame(f)) < 0)
            return false;
    return file.flush();
}

TestRelay::TestRelay(RelayOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , server_(new Server([this](qintptr d) { incoming(d); }, this))
    , pingTimer_(new QTimer(this))
    , feedTimer_(new QTimer(this))
{
    // The zero point of acceptedMs, encryptedMs and pingArrivalsMs, which are thus unaffected by
    // options_.clock.
    elapsed_.start();
    certificate_ = QSslCertificate(readPkiFile(options_.certificate + QStringLiteral(".crt")), QSsl::Pem);
    const QByteArray key = readPkiFile(options_.certificate + QStringLiteral(".key"));
    key_ = QSslKey(key, QSsl::Rsa, QSsl::Pem);
    // Qt wants the algorithm named when it loads a key; a PEM key of another kind comes back null,
    // so EC is tried after RSA.
    if (key_.isNull())
        key_ = QSslKey(key, QSsl::Ec, QSsl::Pem);
    connect(pingTimer_, &QTimer::timeout, this, &TestRelay::relayPings);
    if (options_.pingIntervalMs > 0)
        pingTimer_->start(options_.pingIntervalMs);
    connect(feedTimer_, &QTimer::timeout, this, &TestRelay::feedPaced);
    // Without an interval this timer stays off, and the encryptedBytesWritten handler in
    // incoming() drives the feed.
    if (!options_.feed.empty() && options_.feedIntervalMs > 0)
        feedTimer_->start(options_.feedIntervalMs);
}

// Defined here because destroying the entries of connections_ needs Connection to be a complete
// type.
TestRelay::~TestRelay() = default;

bool TestRelay::listen(quint16 port)
{
    return server_->listen(QHostAddress::LocalHost, port);
}

void TestRelay::stopListening()
{
    server_->close();
}

quint16 TestRelay::port() const
{
    return server_->serverPort();
}

// Call it after listen(): until then port() is 0.
QUrl TestRelay::url(const QString& streamId, const QString& peerName) const
{
    QUrl url(QStringLiteral("x://127.0.0.1:%1/").arg(port()) + streamId);
    if (!peerName.isEmpty())
        url.setQuery(QStringLiteral("sniname=") + peerName);
    return url;
}

qint64 TestRelay::now() const
{
    return options_.clock ? options_.clock() : QDateTime::currentMSecsSinceEpoch();
}

// Searches from the newest record, so after a reconnect the latest connection for the stream id is
// found. Closed connections are found too; ask isOpen() before relying on the id.
int TestRelay::connectionFor(const std::string& streamId) const
{
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if ((*it)->requested && (*it)->streamId == streamId)
            return (*it)->id;
    return -1;
}

bool TestRelay::isOpen(int id) const
{
    return connections_.count(id) != 0;
}

// Null once the connection has closed; sendRaw, closeGracefully and abort use that to ignore a
// stale id.
QSslSocket* TestRelay::socket(int id) const
{
    auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second->socket;
}

void TestRelay::incoming(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The id is the record's index in records_, so records must not be erased or reordered while
    // ids are in use.
    const int id = static_cast<int>(records_.size());
    auto record = std::make_unique<ConnectionRecord>();
    record->id = id;
    record->acceptedMs = elapsed_.elapsed();
    records_.push_back(std::move(record));
    auto conn = std::make_unique<Connection>();
    conn->socket = socket;
    connections_[id] = std::move(conn);

    QSslConfiguration tls = socket->sslConfiguration();
    tls.setLocalCertificate(certificate_);
    tls.setPrivateKey(key_);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    switch (options_.tls) {
    case TlsMode::Default:
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        break;
    // One protocol version and one cipher leave the handshake no choice. Both ECDHE-RSA suites
    // need the relay's certificate to hold an RSA key.
    case TlsMode::Tls12Gcm:
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setCiphers({ QSslCipher(QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256")) });
        break;
    case TlsMode::Tls12Cbc:
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setCiphers({ QSslCipher(QStringLiteral("ECDHE-RSA-AES128-SHA256")) });
        break;
    case TlsMode::Tls13:
        tls.setProtocol(QSsl::TlsV1_3);
        break;
    }
    socket->setSslConfiguration(tls);
    connect(socket, &QSslSocket::encrypted, this, [this, id, socket] {
        ConnectionRecord& r = *records_[static_cast<std::size_t>(id)];
        r.encryptedMs = elapsed_.elapsed();
        r.protocol = socket->sessionProtocol() == QSsl::TlsV1_3 ? QStringLiteral("TLSv1.3") : QStringLiteral("TLSv1.2");
        r.cipher = socket->sessionCipher().name();
        // Returns before readyRead is connected, so nothing the client sends is parsed or
        // recorded.
        if (options_.misbehaviour == Misbehaviour::Garbage) {
            emit encrypted(id);
            sendRaw(id, kGarbage);
            return;
        }
        // Only now: before the handshake, the bytes are the TLS hello.
        connect(socket, &QSslSocket::readyRead, this, [this, id] { onData(id); });
        emit encrypted(id);
        // Bytes decrypted before readyRead was connected may raise no signal of their own, so they
        // are fetched now.
        onData(id);
    });
    // Bytes leaving for the network make room for more, which keeps an unpaced feed going.
    // feedConnection does nothing while there is no feed or no stream request.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, id] {
        if (options_.feedIntervalMs <= 0)
            feedConnection(id, true);
    });
    connect(socket, &QSslSocket::disconnected, this, [this, id] {
        auto it = connections_.find(id);
        if (it == connections_.end())
            return;
        records_[static_cast<std::size_t>(id)]->closed = true;
        records_[static_cast<std::size_t>(id)]->live = false;
        // The socket is still emitting this signal, so it is deleted later. The entry goes before
        // connectionClosed is emitted, so its handlers already see isOpen(id) as false.
        it->second->socket->deleteLater();
        connections_.erase(it);
        emit connectionClosed(id);
    });
    emit connectionAccepted(id);
    // With SilentTls the TCP connection stands but the client's hello is not answered, so its
    // handshake stays pending.
    if (options_.misbehaviour != Misbehaviour::SilentTls)
        socket->startServerEncryption();
}

// Drains the socket into the connection's buffer and handles each whole message in it; a partial
// one waits for the next call. While paused it reads nothing, and pauseReading calls it again on
// resuming.
void TestRelay::onData(int id)
{
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second->paused)
        return;
    Connection& c = *it->second;
    const QByteArray data = c.socket->readAll();
    records_[static_cast<std::size_t>(id)]->bytesIn += data.size();
    c.buffer.append(data);
    QByteArray body;
    for (;;) {
        const int got = takeFrame(c.buffer, body);
        if (got == 0)
            return;
        if (got < 0) {
            records_[static_cast<std::size_t>(id)]->violations.push_back("corrupt frame header");
            abort(id);
            return;
        }
        onMessage(id, body);
        // A message, or a slot its signals reach, can close the connection. That frees what c
        // refers to, so this test comes before the next use of c.
        if (!isOpen(id))
            return;
    }
}

// A body that does not parse, or a first message other than a stream request, ends the connection.
// Later breaches of the protocol are only noted in violations and the connection goes on.
void TestRelay::onMessage(int id, const QByteArray& body)
{
    // Stays valid even if the connection closes below, as the record is allocated on its own and
    // kept in records_.
    ConnectionRecord& r = *records_[static_cast<std::size_t>(id)];
    marlix::MarlixMsgFromClient msg;
    if (!msg.ParseFromArray(body.constData(), body.size())) {
        r.violations.push_back("body does not parse");
        abort(id);
        return;
    }
    if (!r.requested) {
        if (msg.of_case() != marlix::MarlixMsgFromClient::kStreamRequest) {
            r.violations.push_back("first message is not a stream request");
            abort(id);
            return;
        }
        onRequest(id, msg);
        return;
    }
    switch (msg.of_case()) {
    case marlix::MarlixMsgFromClient::kStreamRequest:
        r.violations.push_back("second stream request");
        break;
    case marlix::MarlixMsgFromClient::kVideoFrame: {
        // A frame that comes too early is still recorded and announced, but not forwarded.
        if (!r.live)
            r.violations.push_back("video frame before the stream was created");
        if (options_.recordFrames)
            r.frames.push_back(msg.videoframe());
        emit frameReceived(id);
        marlix::MarlixMsgFromServer out;
        *out.mutable_videoframe() = msg.videoframe();
        if (r.live)
            forward(id, r.streamId, out, true, (msg.videoframe().flags() & marlix::KEYFRAME) != 0);
        break;
    }
    case marlix::MarlixMsgFromClient::kCustomPayload: {
        if (!r.live)
            r.violations.push_back("pointer state before the stream was created");
        if (!msg.custompayload().has_mousestate())
            break;
        r.mice.push_back(msg.custompayload().mousestate());
        emit mouseReceived(id);
        marlix::MarlixMsgFromServer out;
        *out.mutable_custompayload() = msg.custompayload();
        if (r.live)
            forward(id, r.streamId, out, false, false);
        break;
    }
    case marlix::MarlixMsgFromClient::kPing:
        if (!r.live)
            r.violations.push_back("ping before the stream was created");
        // An answer to one of the relay's own pings: recorded, and not answered in turn.
        if (msg.ping().type() == marlix::PONG) {
            r.pongs.push_back(msg.ping());
            emit pongReceived(id);
            break;
        }
        r.pingStamps.push_back(msg.ping().clienttimestamp());
        r.pingArrivalsMs.push_back(elapsed_.elapsed());
        emit pingReceived(id);
        // The pong is a copy of the ping, so the client gets its own timestamp and payload back;
        // only the type and the relay's timestamp are set. A skew of 500 makes the relay's clock
        // appear 500 ms ahead.
        if (options_.answerPings) {
            marlix::MarlixMsgFromServer pong;
            *pong.mutable_ping() = msg.ping();
            pong.mutable_ping()->set_type(marlix::PONG);
            pong.mutable_ping()->set_marlixtimestamp(now() + (options_.skew ? options_.skew() : 0));
            sendMsg(id, pong);
        }
        break;
    default:
        r.violations.push_back("empty message");
        break;
    }
}

// Records the request, then replies in a fixed order: welcome, feed frames, status. A feed
// therefore reaches the client before its stream is confirmed.
void TestRelay::onRequest(int id, const marlix::MarlixMsgFromClient& msg)
{
    ConnectionRecord& r = *records_[static_cast<std::size_t>(id)];
    r.requested = true;
    r.streamId = msg.streamrequest().streamid();
    r.clientId = msg.streamrequest().clientid();
    r.marlixPings = msg.streamrequest().capabilities().marlixpings();
    // proto3 writes no default value, so "set" can only mean a non-video kind.
    r.contentTypeSet = msg.streamrequest().contenttype() != marlix::VIDEO;
    r.token = msg.accessinfo().accesstoken();
    r.requestId = msg.accessinfo().requestid();
    emit requestReceived(id);
    // A slot on requestReceived may have closed the connection.
    if (!isOpen(id))
        return;
    if (r.token != options_.token && options_.rejectBadToken) {
        sendStatus(id, common::MARLIX_STREAM_ERROR);
        // Closing this way lets the status just queued go out first; abort() would discard it.
        closeGracefully(id);
        return;
    }
    if (options_.welcome)
        sendWelcome(id, "1.2", "loop", "testrelay-1");
    if (options_.feedIntervalMs <= 0)
        feedConnection(id, true);
    // Sent at once, ahead of the timer's one frame a tick: a burst of 5 with an interval of 100
    // gives five frames now and then one every 100 ms.
    for (int i = 0; i < options_.feedBurst && options_.feedIntervalMs > 0; ++i)
        feedConnection(id, false);
    if (options_.misbehaviour == Misbehaviour::CreatedThenGarbage) {
        confirm(id);
        sendRaw(id, kGarbage);
        return;
    }
    switch (options_.status) {
    case StatusPolicy::Created:
        confirm(id);
        break;
    case StatusPolicy::Delayed:
        QTimer::singleShot(options_.statusDelayMs, this, [this, id] {
            // The client may have left during the delay. Its record remains, and confirm would
            // mark it live again.
            if (isOpen(id))
                confirm(id);
        });
        break;
    case StatusPolicy::Never:
        break;
    // This and the error and timeout replies below leave the connection open but not live.
    case StatusPolicy::Closed:
        sendStatus(id, common::MARLIX_STREAM_CLOSED);
        break;
    case StatusPolicy::Error:
        sendStatus(id, common::MARLIX_STREAM_ERROR);
        break;
    case StatusPolicy::StreamTimeout:
        sendStatus(id, common::MARLIX_STREAM_TIMEOUT);
        break;
    case StatusPolicy::ClientTimeout:
        sendStatus(id, common::MARLIX_CLIENT_TIMEOUT);
        break;
    case StatusPolicy::CreatedTwice:
        confirm(id);
        sendStatus(id, common::MARLIX_STREAM_CREATED);
        break;
    // The connection does not go live here, so a frame the client sends next counts as a
    // violation.
    case StatusPolicy::NoReplyInfo:
        sendStatus(id, common::MARLIX_STREAM_CREATED, false);
        break;
    }
}

// From here on forward() takes the connection as a receiver, and its own frames are passed on.
// With gating it gets nothing until a keyframe comes by.
void TestRelay::confirm(int id)
{
    sendStatus(id, common::MARLIX_STREAM_CREATED);
    ConnectionRecord& r = *records_[static_cast<std::size_t>(id)];
    r.live = true;
    r.wantsKeyframe = true;
}

// Sends one message to every live connection on the stream but the sender. The relay's own
// messages use -1 for from, which is no connection's id. Pointer states skip the cap and the
// keyframe gate, which apply to frames only.
void TestRelay::forward(
    int from, const std::string& streamId, const marlix::MarlixMsgFromServer& msg, bool isFrame, bool keyframe)
{
    const QByteArray bytes = frame(msg);
    for (auto& [id, conn] : connections_) {
        ConnectionRecord& r = *records_[static_cast<std::size_t>(id)];
        if (id == from || !r.live || r.streamId != streamId)
            continue;
        if (isFrame) {
            // The backlog is plaintext queued in the socket, ciphertext not yet written out and
            // bytes held by a stall. Above the cap the frame is dropped, and with gating so are
            // those after it up to the next keyframe, since they build on the lost one: if 7 is
            // dropped and 10 is a keyframe, 8 and 9 go too.
            if (conn->socket->bytesToWrite() + conn->socket->encryptedBytesToWrite() + conn->held.size()
                > options_.subscriberCap) {
                ++r.framesDropped;
                r.wantsKeyframe = true;
                continue;
            }
            if (options_.keyframeGating && r.wantsKeyframe && !keyframe) {
                ++r.framesDropped;
                continue;
            }
            r.wantsKeyframe = false;
            if (options_.recordFrames)
                r.framesOut.push_back(msg.videoframe());
        }
        // Held bytes are counted here, when they are queued; stall() does not count them again
        // when it writes them.
        r.bytesOut += bytes.size();
        if (conn->stalled)
            conn->held.append(bytes);
        else
            conn->socket->write(bytes);
    }
}

void TestRelay::relayPings()
{
    for (auto& [id, conn] : connections_) {
        if (!records_[static_cast<std::size_t>(id)]->requested)
            continue;
        // Random bytes tell one ping from another, so a pong that echoes them can be matched to
        // its ping.
        QByteArray payload(4, Qt::Uninitialized);
        for (char& b : payload)
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        sendPing(id, payload);
    }
}

void TestRelay::feedPaced()
{
    // The ids are copied first because a write can end a connection, and its disconnected handler
    // erases from connections_, which would break a loop over the map itself.
    std::vector<int> ids;
    for (const auto& entry : connections_)
        ids.push_back(entry.first);
    for (int id : ids)
        feedConnection(id, false);
}

// Sends the connection's next feed frame, or with topUp as many as it takes to bring the unsent
// bytes up to kFeedLowWater. Each connection has its own position in the feed, so a late one
// starts at the first frame.
void TestRelay::feedConnection(int id, bool topUp)
{
    auto it = connections_.find(id);
    if (options_.feed.empty() || it == connections_.end() || !records_[static_cast<std::size_t>(id)]->requested)
        return;
    Connection& c = *it->second;
    do {
        // A limit of 0 means the feed repeats without end.
        if (options_.feedLimit > 0 && c.fed >= quint32(options_.feedLimit))
            return;
        marlix::MarlixMsgFromServer msg;
        *msg.mutable_videoframe() = options_.feed[c.fed % options_.feed.size()];
        // The feed wraps but the numbers go on rising: with three frames in the feed and fed at 4,
        // feed frame 1 goes out as number 4.
        msg.mutable_videoframe()->set_framenumber(c.fed);
        ++c.fed;
        sendMsg(id, msg);
    } while (topUp && isOpen(id) && !c.stalled
        && c.socket->bytesToWrite() + c.socket->encryptedBytesToWrite() < kFeedLowWater);
}

void TestRelay::sendMsg(int id, const marlix::MarlixMsgFromServer& msg)
{
    sendRaw(id, frame(msg));
}

// Echoes the request id and stream id from the record, so it is of use only after onRequest has
// filled them in. Without reply info the message carries no status code, just the stream id.
void TestRelay::sendStatus(int id, common::ReplyStatusCode code, bool withReplyInfo)
{
    const ConnectionRecord& r = record(id);
    marlix::MarlixMsgFromServer msg;
    if (withReplyInfo) {
        msg.mutable_replyinfo()->set_requestid(r.requestId);
        msg.mutable_replyinfo()->set_statuscode(code);
        msg.mutable_replyinfo()->set_statusmessage(common::ReplyStatusCode_Name(code));
    }
    msg.mutable_streamstatus()->set_streamid(r.streamId);
    sendMsg(id, msg);
}

void TestRelay::sendWelcome(int id, const std::string& version, const std::string& env, const std::string& name)
{
    marlix::MarlixMsgFromServer msg;
    msg.mutable_welcome()->set_version(version);
    msg.mutable_welcome()->set_env(env);
    msg.mutable_welcome()->set_name(name);
    sendMsg(id, msg);
}

void TestRelay::sendPing(int id, const QByteArray& payload)
{
    marlix::MarlixMsgFromServer msg;
    msg.mutable_ping()->set_type(marlix::PING);
    msg.mutable_ping()->set_marlixtimestamp(now());
    msg.mutable_ping()->set_payload(payload.constData(), static_cast<std::size_t>(payload.size()));
    sendMsg(id, msg);
}

// Both timestamps are the caller's, so a pong can be sent that fits no ping or no real clock.
void TestRelay::sendPong(int id, qint64 clientStamp, qint64 marlixStamp)
{
    marlix::MarlixMsgFromServer msg;
    msg.mutable_ping()->set_type(marlix::PONG);
    msg.mutable_ping()->set_clienttimestamp(clientStamp);
    msg.mutable_ping()->set_marlixtimestamp(marlixStamp);
    sendMsg(id, msg);
}

// Needs no publishing connection. The frame meets the same cap and keyframe gate as one from a
// client.
void TestRelay::publishFrame(const std::string& streamId, const marlix::VideoFrame& frame)
{
    marlix::MarlixMsgFromServer msg;
    *msg.mutable_videoframe() = frame;
    forward(-1, streamId, msg, true, (frame.flags() & marlix::KEYFRAME) != 0);
}

void TestRelay::sendMouse(const std::string& streamId, const marlix::MouseState& state)
{
    marlix::MarlixMsgFromServer msg;
    *msg.mutable_custompayload()->mutable_mousestate() = state;
    forward(-1, streamId, msg, false, false);
}

// Writes the bytes as they are, so framing is the caller's job. A closed id is ignored, and during
// a stall the bytes join held, where a bytewise request has no effect.
void TestRelay::sendRaw(int id, const QByteArray& bytes, bool bytewise)
{
    QSslSocket* s = socket(id);
    if (!s)
        return;
    records_[static_cast<std::size_t>(id)]->bytesOut += bytes.size();
    Connection& c = *connections_.at(id);
    if (c.stalled) {
        c.held.append(bytes);
        return;
    }
    if (!bytewise) {
        s->write(bytes);
        return;
    }
    // Flushing after every byte sends each on its own, so the receiver can meet a message split at
    // any point, even inside its header.
    for (char b : bytes) {
        s->write(&b, 1);
        s->flush();
    }
}

void TestRelay::closeGracefully(int id)
{
    if (QSslSocket* s = socket(id))
        s->disconnectFromHost();
}

// Drops the connection at once, with any unsent bytes. The disconnected handler can run before
// this returns and free the Connection, so callers must not use a reference to it afterwards.
void TestRelay::abort(int id)
{
    if (QSslSocket* s = socket(id))
        s->abort();
}

void TestRelay::pauseReading(int id, bool paused)
{
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    it->second->paused = paused;
    // A small read buffer makes Qt stop taking bytes from the kernel, so the
    // TCP window closes and the client's writes back up.
    it->second->socket->setReadBufferSize(paused ? 1024 : 0);
    // Bytes that came in during the pause have already raised their readyRead, so without this
    // call they would wait for the client to send more.
    if (!paused)
        onData(id);
}

// Freezes both directions: outgoing bytes collect in held and incoming ones stay unread. On
// release the held bytes are written before reading resumes, so answers to newly read messages
// queue behind them and the order is kept.
void TestRelay::stall(int id, bool stalled)
{
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    Connection& c = *it->second;
    c.stalled = stalled;
    if (!stalled && !c.held.isEmpty()) {
        c.socket->write(c.held);
        c.held.clear();
    }
    // This comes last because resuming runs onData, which can close the connection and free c.
    pauseReading(id, stalled);
}

} // namespace testrelay
