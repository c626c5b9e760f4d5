#pragma once

#include "codec/cpu_budget.h"
#include "codec/decode_budget.h"
#include "flog/flood_guard.h"
#include "stream/stream_read_control.h"
#include "types/user_input_mouse_state.h"
#include "types/video_frame_data.h"
#include "video/video_encoder.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace marlix {
class MarlixMsgFromClient;
class MarlixMsgFromServer;
class Ping;
} // namespace marlix

// The reconnect delay after a soft loss: jitter plus a back-off that grows by
// 100 ms per failed attempt, clamped to [5, 2000], and drops to 0 once a
// stream has stayed Live for a while (Timings::healthyLiveMs). A relay that
// accepts, or even says "created", and then talks nonsense must not reset it:
// that alone made us redial it over a hundred times a second. Kept apart from
// the socket so that its sequence can be checked without waiting for it.
class ReconnectBackoff {
public:
    // The delay to wait now; r is any non-negative pseudo-random number.
    int next(std::uint32_t r);
    void reset() { backoff_ = 0; }
    int value() const { return backoff_; }

private:
    int backoff_ = 10;
};

// One video stream to the media relay, upstream or downstream, over a TLS
// socket of its own. Owns its own lifetime: it ends only through deleteLater
// and reports its end with streamDestroy, so owners keep plain pointers and
// never delete it. A soft loss of the connection (we closed it ourselves)
// reconnects in place; any socket or relay error ends the object, and its
// owner makes a new one if it still wants the stream. Main thread only.
class MarlixStream : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl streamUrl READ streamUrl CONSTANT)
    Q_PROPERTY(bool downstream READ isDownstream CONSTANT)
    Q_PROPERTY(QString streamId READ streamId CONSTANT)
    Q_PROPERTY(StreamStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(VideoEncoder* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qint64 incomingBitrate READ incomingBitrate NOTIFY incomingBitrateChanged)
    Q_PROPERTY(int latency READ latency NOTIFY latencyChanged)
    Q_PROPERTY(qint64 totalBytesRecv READ totalBytesRecv NOTIFY totalRecvBytesChanged)
    Q_PROPERTY(int quality READ quality NOTIFY qualityChanged)
    Q_PROPERTY(double avgQuality READ avgQuality NOTIFY avgQualityChanged)
    Q_PROPERTY(QString marlixVersion READ marlixVersion NOTIFY marlixVersionChanged)
    Q_PROPERTY(QString marlixName READ marlixName NOTIFY marlixNameChanged)

public:
    enum StreamStatus { Starting = 0, Live = 1, Closed = 2, Error = 3, Disconnected = 4 };
    Q_ENUM(StreamStatus)

    // While the socket holds more unsent bytes than this, video frames are
    // dropped until the next keyframe: about 2 s of the 1.5 Mbit/s screen-share
    // budget, so a stalled relay costs us bounded memory and bounded delay.
    static constexpr qint64 kSendCapBytes = 384 * 1024;
    // What Qt buffers of a stream we are not reading: past it Qt stops taking
    // bytes from the kernel, and TCP makes the relay wait.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // What reading a stream may take of the main thread, averaged over a
    // second: Qt's reading and decrypting of it as well as our parsing and
    // handing on. A stream's bytes cost under three milliseconds a megabyte
    // in all, so a 4K stream at 20 Mbit/s takes a twentieth of this; a stream
    // of what costs nothing to drop (junk, frames before a keyframe) is read
    // no faster than this.
    static constexpr double readCores = 0.1;
    static constexpr double readWindowSeconds = 1;
    struct Timings {
        // While Live, this long without a byte from the relay, read or
        // waiting to be read, means a dead path (see StreamReadControl).
        int silenceLimitMs = StreamReadControl::Limits().silenceMs;
        // The longest a consumer's hold keeps the relay waiting.
        int holdLimitMs = StreamReadControl::Limits().holdMs;
        // From dialling, or from the last frame while we wait for the
        // relay's "created": TCP, the TLS handshake and the stream request. A
        // relay that stalls in any of them is dropped and redialled like a
        // silent one, or every camera stays dark, however much it pings; one
        // that delivers frames while its "created" is late is working and
        // keeps its stream.
        int startLimitMs = 10000;
        // A loss after this long Live is a fresh start and redials at once;
        // a shorter Live counts as one more failed attempt.
        int healthyLiveMs = 3000;
    };

    MarlixStream(QUrl streamUrl, bool downstream, QString defaultPeerName, QList<QSslCertificate> caCertificates,
        QObject* parent = nullptr);
    ~MarlixStream() override;

    static void registerType();

    // The token every stream request carries; the application sets it from
    // its settings before it makes streams.
    static void setAccessToken(const QString& token);
    static QString accessToken();

    QUrl streamUrl() const { return streamUrl_; }
    bool isDownstream() const { return downstream_; }
    QString streamId() const { return streamId_; }
    StreamStatus status() const { return status_; }
    bool isDestroying() const { return destroying_; }
    VideoEncoder* source() const { return source_; }
    void setSource(VideoEncoder* encoder);
    qint64 incomingBitrate() const { return incomingBitrate_; }
    int latency() const { return latency_; }
    qint64 totalBytesRecv() const { return totalBytesRecv_; }
    int quality() const { return quality_; }
    double avgQuality() const { return avgQuality_; }
    QString marlixVersion() const { return marlixVersion_; }
    QString marlixName() const { return marlixName_; }

    // The TLS peer name: the URL's "sniname" item, else the default name.
    QString marlixServerName() const;

    // Tells the stream to end; it deletes itself from the event loop.
    Q_INVOKABLE void destroy();

    // A consumer that takes no more frames for now holds the stream's
    // reading, from within a videoDataOut too: no further message is
    // dispatched, and what the relay sends meanwhile waits in the socket and
    // in TCP. Reading goes on once every holder has released it; a holder
    // releases before it goes. A hold keeps the relay waiting for
    // Timings::holdLimitMs at most: past it the stream reads on and drops
    // frames, and once released goes on from the next keyframe. A connection
    // that ends lets go of every hold: a holder that still wants the reading
    // held holds it again (holding twice is holding once).
    void holdReading(const QObject* holder);
    void releaseReading(const QObject* holder);
    bool isReadingHeld() const { return readControl_.isHeld(); }
    // What the stream's decoders may take together, whoever shows it.
    std::shared_ptr<DecodeBudget> decodeBudget() const { return decodeBudget_; }
    // What reading the stream took of the main thread.
    const CpuBudget& readBudget() const { return readControl_.budget(); }
    // Frames read past an overdue hold and dropped, with those after them up
    // to a keyframe.
    int framesDroppedAfterHolds() const { return readControl_.framesDropped(); }

    // Test seams: the jitter source, the wall clock of pings (epoch ms) and the
    // time limits.
    void setRandomSource(std::function<std::uint32_t()> random) { random_ = std::move(random); }
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
    void setTimings(const Timings& timings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void videoDataIn(VideoFrameData data);
    void mouseStateIn(UserInputMouseState mouseState);
    void socketError(QAbstractSocket::SocketError socketError);
    void socketHasData();
    void socketSslErrors(const QList<QSslError>& errors);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketModeChanged(QSslSocket::SslMode mode);

signals:
    void upstreamVideoFrameData(VideoFrameData data);
    void videoDataOut(VideoFrameData data);
    void statusChanged();
    void sourceChanged();
    void streamDestroy(MarlixStream::StreamStatus status, QUrl streamUrl);
    void incomingBitrateChanged();
    void latencyChanged();
    void totalRecvBytesChanged();
    void avgQualityChanged(double avgQuality);
    void qualityChanged(double quality);
    void marlixVersionChanged();
    void marlixNameChanged();
    void mouseStateOut(UserInputMouseState mouseState);

private slots:
    void connectToMarlix();
    void sendPing();
    void abortConnection();
    void startTimedOut();
    void resumeReading();
    void readBudgetRefilled();
    void holdOverdue();

private:
    void checkStateAndStatus();
    void setStatus(StreamStatus status);
    void invokeSource(const char* method);
    void sendStreamRequest();
    void sendMsg(const marlix::MarlixMsgFromClient& msg);
    void trySendData();
    qint64 unsentBytes() const;
    void receive();
    void dispatchReceived();
    void processIncomingMsg(const marlix::MarlixMsgFromServer& msg);
    void processIncomingVideoFrame(const marlix::MarlixMsgFromServer& msg);
    void processStreamStatusMsg(const marlix::MarlixMsgFromServer& msg);
    void processCustomPayload(const marlix::MarlixMsgFromServer& msg);
    void processWelcome(const marlix::MarlixMsgFromServer& msg);
    void processPing(const marlix::MarlixMsgFromServer& msg);
    void sendPong(const marlix::Ping& ping);
    void processPong(const marlix::Ping& pong);
    void countReceived(qint64 bytes);
    bool relayBytesWaiting() const;
    void chargeReading(std::chrono::nanoseconds cpu);
    void postResume();
    void watchReadEvents();

    QUrl streamUrl_;
    bool downstream_;
    QString defaultPeerName_;
    QString streamId_;
    StreamStatus status_ = Disconnected;
    QPointer<VideoEncoder> source_;
    QSslSocket* socket_;
    bool destroying_ = false;
    ReconnectBackoff backoff_;
    // Monotonic: the window is timed on every read, and the local wall clock
    // costs a time-zone check each time and can jump.
    QElapsedTimer bitrateWindow_;
    qint64 bitrateWindowBytes_ = 0;
    qint64 incomingBitrate_ = 0;
    int latency_ = 0;
    qint64 totalBytesRecv_ = 0;
    QByteArray serializeBuffer_;
    QByteArray receiveBuffer_;
    QByteArray sendBuffer_;
    QTimer connectTimer_;
    QTimer pingTimer_;
    QTimer abortTimer_;
    QTimer deleteTimer_;
    QTimer startTimer_;
    qint64 lastClientTimestamp_ = -1;
    qint64 lastMarlixTimestamp_ = -1;
    std::vector<qint64> qualityWindow_;
    int quality_ = 0;
    double avgQuality_ = 0;
    QString marlixVersion_ = QStringLiteral("unknown");
    QString marlixName_;
    bool awaitingKeyframe_ = false;
    QElapsedTimer liveSince_;
    // A relay can make us redial and time out at will: its records about
    // that pass this stream's share of the log, across reconnects.
    flog::source_throttle logThrottle_;
    StreamReadControl readControl_ { readCores, readWindowSeconds };
    bool resumePosted_ = false;
    // Set while Qt's own reading of the socket runs inside an event we
    // watch, which charges the whole of it.
    int watchedReads_ = 0;
    std::shared_ptr<DecodeBudget> decodeBudget_ = std::make_shared<DecodeBudget>();
    QTimer readBudgetTimer_;
    QTimer holdTimer_;
    Timings timings_;
    std::function<std::uint32_t()> random_;
    std::function<qint64()> clock_;
};

std::ostream& operator<<(std::ostream& os, MarlixStream::StreamStatus status);
std::ostream& operator<<(std::ostream& os, const MarlixStream* stream);
std::ostream& operator<<(std::ostream& os, const marlix::MarlixMsgFromClient& msg);
std::ostream& operator<<(std::ostream& os, const marlix::MarlixMsgFromServer& msg);
