#pragma once

// Our test media relay: TLS on a loopback port with the test PKI, varint
// framing of its own (so that a framing fault of the client cannot hide behind
// a shared one), stream requests checked strictly, status replies by policy,
// pings both ways, frames and pointer states forwarded from a publisher to the
// other connections of the same stream, and faults on demand. Lives on the
// thread that creates it; tests usually keep it on their main thread.

#include "common/replyInfo.pb.h"
#include "marlix/marlixMain.pb.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSslSocket;
class QTcpServer;
class QTimer;

namespace testrelay {

// The test PKI of this build folder (tools/pki): $OSTREL_PKI_DIR, else the
// folder the build made.
QString pkiDir();
QSslCertificate pkiCertificate(const QString& name);

// The relay's varint framing, written apart from the client's.
QByteArray frame(const google::protobuf::MessageLite& msg);
// A framed body from the front of `buffer`: 1 and the body when complete, 0
// while incomplete, -1 when the header is corrupt or announces more than 0x1FFFFF.
int takeFrame(QByteArray& buffer, QByteArray& body);

// A feed file: frames in the relay's framing, one after the other.
std::vector<marlix::VideoFrame> readFeed(const QString& path);
bool writeFeed(const QString& path, const std::vector<marlix::VideoFrame>& frames);

enum class TlsMode {
    Default, // TLS 1.2 or later; 1.3 is what a current client negotiates
    Tls12Gcm, // TLS 1.2 only, ECDHE-RSA-AES128-GCM-SHA256
    Tls12Cbc, // TLS 1.2 only, a CBC suite the client does not offer
    Tls13, // TLS 1.3 only
};

enum class StatusPolicy {
    Created, // 105 right after the request
    Delayed, // 105 after statusDelayMs
    Never, // no reply at all
    Closed, // 104
    Error, // 1101
    StreamTimeout, // 1100
    ClientTimeout, // 1102
    CreatedTwice, // 105, then 105 again
    NoReplyInfo, // a stream status without its reply info
};

// A broken or hostile relay, for the client's time-outs and back-off.
enum class Misbehaviour {
    None,
    SilentTls, // takes the TCP connection and never answers the TLS hello
    Garbage, // completes the handshake, then sends bytes that are no frame
    CreatedThenGarbage, // answers the request with "created", then sends bytes that are no frame
};

struct RelayOptions {
    QString certificate = QStringLiteral("server"); // base name in the PKI folder
    TlsMode tls = TlsMode::Default;
    std::string token = "owl-tremor-quiltax";
    bool rejectBadToken = true; // 1101 and close, else accept anyway
    bool welcome = true;
    Misbehaviour misbehaviour = Misbehaviour::None;
    StatusPolicy status = StatusPolicy::Created;
    int statusDelayMs = 500;
    bool answerPings = true;
    int pingIntervalMs = 0; // the relay's own pings; 0 = none
    bool keyframeGating = true;
    // A subscriber with more unsent bytes than this loses frames until the
    // next keyframe, so a stalled test client cannot grow the relay.
    qint64 subscriberCap = 4 * 1024 * 1024;
    // Records keep the frames only when asked: a relay serving a demo for
    // hours, or a benchmark, would otherwise hold every frame it ever saw.
    bool recordFrames = true;
    // Frames the relay sends by itself to every connection that asked for a
    // stream, from the request on (before "created" too), in turn and without
    // end, numbered from 0 per connection: a hostile or early sender. Every
    // feedIntervalMs, or with 0 as fast as the connection takes them.
    std::vector<marlix::VideoFrame> feed;
    int feedIntervalMs = 0;
    // A paced feed sends this many frames at once on the request, as a relay
    // that held a stream through a stall hands over its backlog, and paces
    // the rest.
    int feedBurst = 0;
    // Frames fed to a connection in all; 0: without end.
    int feedLimit = 0;
    // The relay clock in epoch ms and the skew added to the stamp of each pong.
    std::function<qint64()> clock;
    std::function<qint64()> skew;
};

struct ConnectionRecord {
    int id = 0;
    qint64 acceptedMs = 0;
    qint64 encryptedMs = -1;
    QString protocol;
    QString cipher;
    bool requested = false;
    std::string streamId;
    std::string clientId;
    std::string token;
    std::string requestId;
    bool marlixPings = false;
    bool contentTypeSet = false;
    bool live = false;
    bool closed = false;
    bool wantsKeyframe = true; // keyframe gating of a subscriber
    std::vector<qint64> pingStamps; // clientTimestamp of each ping
    std::vector<qint64> pingArrivalsMs; // the relay's elapsed clock at each ping
    std::vector<marlix::Ping> pongs; // client answers to the relay's pings
    std::vector<marlix::VideoFrame> frames; // with RelayOptions::recordFrames
    std::vector<marlix::MouseState> mice;
    std::vector<marlix::VideoFrame> framesOut; // forwarded to this connection, with recordFrames
    int framesDropped = 0;
    std::vector<std::string> violations; // what a correct client never does
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
};

class TestRelay : public QObject {
    Q_OBJECT

public:
    explicit TestRelay(RelayOptions options = {}, QObject* parent = nullptr);
    ~TestRelay() override;

    // Listens on 127.0.0.1; port 0 takes an ephemeral one. False when taken.
    bool listen(quint16 port = 0);
    void stopListening();
    quint16 port() const;
    // "x://127.0.0.1:<port>/<streamId>?sniname=<peer>" (no sniname when empty).
    QUrl url(const QString& streamId, const QString& peerName = QStringLiteral("localhost")) const;

    RelayOptions& options() { return options_; }
    int connectionCount() const { return static_cast<int>(records_.size()); }
    const ConnectionRecord& record(int id) const { return *records_.at(static_cast<std::size_t>(id)); }
    // The last connection that asked for this stream, or -1.
    int connectionFor(const std::string& streamId) const;
    bool isOpen(int id) const;
    QSslSocket* socket(int id) const;

    // 105 to the connection, which is Live from then on.
    void confirm(int id);
    void sendStatus(int id, common::ReplyStatusCode code, bool withReplyInfo = true);
    void sendWelcome(int id, const std::string& version, const std::string& env, const std::string& name);
    void sendPing(int id, const QByteArray& payload);
    void sendPong(int id, qint64 clientStamp, qint64 marlixStamp);
    void sendMsg(int id, const marlix::MarlixMsgFromServer& msg);
    // A frame as from a publisher inside the relay, to every Live connection of the stream.
    void publishFrame(const std::string& streamId, const marlix::VideoFrame& frame);
    void sendMouse(const std::string& streamId, const marlix::MouseState& state);
    // Raw bytes, at once or one byte per write.
    void sendRaw(int id, const QByteArray& bytes, bool bytewise = false);
    void closeGracefully(int id);
    void abort(int id);
    // Stops taking bytes from the connection, so that TCP backs up to the client.
    void pauseReading(int id, bool paused);
    // A stall of the path: the connection neither takes bytes nor sends any;
    // what the relay would send meanwhile waits and goes out at once when it
    // ends.
    void stall(int id, bool stalled);

signals:
    void connectionAccepted(int id);
    void encrypted(int id);
    void requestReceived(int id);
    void frameReceived(int id);
    void pingReceived(int id);
    void pongReceived(int id);
    void mouseReceived(int id);
    void connectionClosed(int id);

private:
    struct Connection;
    void incoming(qintptr descriptor);
    void onData(int id);
    void onMessage(int id, const QByteArray& body);
    void onRequest(int id, const marlix::MarlixMsgFromClient& msg);
    void forward(
        int from, const std::string& streamId, const marlix::MarlixMsgFromServer& msg, bool isFrame, bool keyframe);
    void relayPings();
    void feedPaced();
    void feedConnection(int id, bool topUp);
    qint64 now() const;

    RelayOptions options_;
    QTcpServer* server_;
    QTimer* pingTimer_;
    QTimer* feedTimer_;
    QSslCertificate certificate_;
    QSslKey key_;
    QElapsedTimer elapsed_;
    std::vector<std::unique_ptr<ConnectionRecord>> records_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

} // namespace testrelay
