/*
 * Keeps one TLS connection to a relay for one video stream, redials it after a loss and carries
 * frames, mouse states and pings over it. Socket state and stream status drive each other: both
 * kinds of change end in checkStateAndStatus, which picks the next step, be it dialling,
 * requesting the stream, closing or deletion. Outgoing messages go through sendMsg into
 * sendBuffer_ and on to the socket; incoming bytes go through receive into receiveBuffer_ and from
 * dispatchReceived to the handler for their kind. readControl_ can pause that reading, for
 * consumers that hold it or for a spent CPU budget, and postResume starts it again.
 */
#include "stream/marlix_stream.h"

#include "flog/flog.h"
#include "marlix/marlixMain.pb.h"
#include "types/qml_module.h"
#include "utils/identifiers.h"
#include "utils/time_text.h"
#include "wire/frame_cursor.h"
#include "wire/utils_protobuf.h"

#include <QEvent>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// The relay default port when a stream URL names none.
constexpr quint16 kDefaultRelayPort = 8888;
// Also the rhythm at which a silent relay is noticed, because sendPing does that check before it
// sends.
constexpr int kPingIntervalMs = 300;
// A socket stuck closing (the peer stopped reading) or an ended stream get
// this long before they are forced.
constexpr int kAbortDelayMs = 3000;
constexpr int kDeleteDelayMs = 3000;
// At one ping per 300 ms, six samples make the average cover roughly the last 1.8 seconds.
constexpr std::size_t kQualityWindowSize = 6;

// Set from the client's settings at start-up.
QString accessToken;

qint64 epochMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Pong stamps are the relay's numbers: a difference of two of them saturates
// instead of overflowing, and what ends in an int property is clamped to it.
qint64 saturatedDifference(qint64 a, qint64 b)
{
    // The builtin reports overflow instead of running into undefined behaviour. The sign of the
    // true result follows from comparing the operands: the smallest qint64 minus 1 stays at the
    // smallest qint64.
    qint64 difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return a < b ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return difference;
}

int clampedToInt(qint64 value)
{
    // For example, 3000000000 becomes 2147483647 rather than wrapping to a negative number.
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string sslErrorText(const QSslSocket* socket)
{
    std::string text;
    for (const QSslError& e : socket->sslHandshakeErrors())
        text += e.errorString().toStdString() + ":";
    return text;
}

} // namespace

int ReconnectBackoff::next(std::uint32_t r)
{
    // With r = 47 and backoff_ at 300 the delay is 7 + 300 = 307 ms, and the next base is 400. The
    // base stops growing at 2000, which limits the delay to 2019 ms. The random part keeps clients
    // that lost the same relay from redialling in step.
    const int delay = static_cast<int>(r % 20) + backoff_;
    backoff_ = std::clamp(backoff_ + 100, 5, 2000);
    return delay;
}

// Nothing is dialled in here; connectTimer_ does that from the event loop, so the creator can
// still connect signals and set a source. The stream id is the URL path without its leading slash
// ("/abc" gives "abc"), read from the member because the parameter has been moved from by then.
MarlixStream::MarlixStream(
    QUrl streamUrl, bool downstream, QString defaultPeerName, QList<QSslCertificate> caCertificates, QObject* parent)
    : QObject(parent)
    , streamUrl_(std::move(streamUrl))
    , downstream_(downstream)
    , defaultPeerName_(std::move(defaultPeerName))
    , streamId_(streamUrl_.path(QUrl::FullyDecoded).mid(1))
    , socket_(new QSslSocket(this))
    , random_([] { return QRandomGenerator::global()->generate(); })
    , clock_(epochMs)
{
    FLOG_DEBUG << "marlix stream created" << flog::make_field("obj", static_cast<const MarlixStream*>(this));
    bitrateWindow_.start();

    QSslConfiguration tls = socket_->sslConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // An empty list keeps the certificate authorities that the socket's configuration came with; a
    // filled one replaces them altogether.
    if (!caCertificates.isEmpty())
        tls.setCaCertificates(caCertificates);
    tls.setCiphers({ QSslCipher(QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256")),
        QSslCipher(QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256")) });
    socket_->setSslConfiguration(tls);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The limit is what lets a pause in reading reach the relay: once this buffer is full, Qt
    // stops taking bytes from the network and TCP flow control slows the sender. Without a limit
    // Qt would go on collecting them in memory.
    socket_->setReadBufferSize(kReadBufferBytes);
    // No sslErrors handler on purpose: every verification error must end the
    // handshake.
    connect(socket_, &QSslSocket::errorOccurred, this, &MarlixStream::socketError);
    connect(socket_, &QSslSocket::stateChanged, this, &MarlixStream::socketStateChanged);
    connect(socket_, &QSslSocket::readyRead, this, &MarlixStream::socketHasData);

    connectTimer_.setSingleShot(true);
    deleteTimer_.setSingleShot(true);
    startTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &MarlixStream::connectToMarlix);
    connect(&pingTimer_, &QTimer::timeout, this, &MarlixStream::sendPing);
    connect(&deleteTimer_, &QTimer::timeout, this, &MarlixStream::deleteLater);
    connect(&abortTimer_, &QTimer::timeout, this, &MarlixStream::abortConnection);
    connect(&startTimer_, &QTimer::timeout, this, &MarlixStream::startTimedOut);
    readBudgetTimer_.setSingleShot(true);
    connect(&readBudgetTimer_, &QTimer::timeout, this, &MarlixStream::readBudgetRefilled);
    holdTimer_.setSingleShot(true);
    connect(&holdTimer_, &QTimer::timeout, this, &MarlixStream::holdOverdue);
    // Hands the initial limits to readControl_, which would otherwise not know the silence and
    // hold limits kept in timings_.
    setTimings(timings_);
    connectTimer_.start(static_cast<int>(random_() % 10));
    pingTimer_.start(kPingIntervalMs);
}

MarlixStream::~MarlixStream()
{
    FLOG_DEBUG << "marlix stream destroyed" << flog::make_field("obj", static_cast<const MarlixStream*>(this));
    // Sent while this class's members still exist. QObject::destroyed follows later from the base
    // destructor, and that is the signal that stops the encoder, see setSource.
    emit streamDestroy(status_, streamUrl_);
    if (status_ == Live)
        FLOG_WARNING << "stream object destroyed while in Live status";
}

void MarlixStream::registerType()
{
    UserInputMouseState::registerType();
    VideoFrameData::registerType();
    qRegisterMetaType<MarlixStream::StreamStatus>("MarlixStream::StreamStatus");
    qmlRegisterUncreatableType<MarlixStream>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "MarlixStream", QString::fromLatin1(qml_reason::createdByCppOnly));
}

// The token is read when a stream request is built, so a running stream uses a new one from its
// next connection on. The leading :: picks the variable of this file over the member function of
// the same name.
void MarlixStream::setAccessToken(const QString& token)
{
    ::accessToken = token;
}

QString MarlixStream::accessToken()
{
    return ::accessToken;
}

void MarlixStream::setTimings(const Timings& timings)
{
    timings_ = timings;
    StreamReadControl::Limits limits;
    limits.silenceMs = timings.silenceLimitMs;
    limits.holdMs = timings.holdLimitMs;
    readControl_.setLimits(limits);
    // A hold in progress gets the time that is left under the new limit. The other limits are read
    // when they are next needed.
    if (holdTimer_.isActive())
        holdTimer_.start(static_cast<int>(readControl_.untilOverdueMs()));
}

// The name is passed as the peer name of the TLS connection, so the relay's certificate is checked
// against it and not against the host in the URL. A URL ending in "?sniname=abc" gives "abc";
// without that item the default peer name is used.
QString MarlixStream::marlixServerName() const
{
    const QUrlQuery query(streamUrl_);
    if (query.hasQueryItem(QStringLiteral("sniname"))) {
        const QString name = query.queryItemValue(QStringLiteral("sniname"), QUrl::FullyDecoded);
        FLOG_DEBUG << "overriding server sni name due to url query" << flog::make_field("name", name);
        return name;
    }
    return defaultPeerName_;
}

void MarlixStream::connectToMarlix()
{
    if (destroying_) {
        FLOG_DEBUG << "cannot reconnect to marlix, stream is being destroyed";
        return;
    }
    // One limit spans name lookup, TCP connect, TLS handshake and the wait for the relay's
    // "created" answer. Leaving Starting stops it.
    startTimer_.start(timings_.startLimitMs);
    socket_->connectToHostEncrypted(streamUrl_.host(QUrl::FullyDecoded),
        static_cast<quint16>(streamUrl_.port(kDefaultRelayPort)), marlixServerName(), QIODevice::ReadWrite,
        QAbstractSocket::AnyIPProtocol);
}

// Looks at the present socket state and status and takes the one step that fits, so it may be
// called at any time and repeatedly. Several steps change the state or status themselves and
// thereby come back in here before the outer call returns; code added after such a step must not
// assume that either is unchanged.
void MarlixStream::checkStateAndStatus()
{
    const QAbstractSocket::SocketState state = socket_->state();
    if (state == QAbstractSocket::ClosingState) {
        // Started once per closing phase: restarting it on further calls would push the forced end
        // back again and again.
        if (!abortTimer_.isActive())
            abortTimer_.start(kAbortDelayMs);
        return;
    }
    abortTimer_.stop();

    switch (state) {
    case QAbstractSocket::UnconnectedState:
        // A lost connection first becomes Disconnected. setStatus then calls this function again,
        // and that inner call finds the status changed and either redials or, when destroying,
        // deletes the object.
        if (status_ == Starting || status_ == Live) {
            setStatus(Disconnected);
        } else if (destroying_) {
            FLOG_DEBUG << "deleting stream object";
            // Deferred to the event loop, because this often runs inside a signal of the socket,
            // which is a child of this object.
            deleteLater();
        } else if (status_ == Closed || status_ == Error) {
            // Closed and Error are final: no redial, and the object goes after a delay during
            // which its last status can still be read. The check for a running timer keeps
            // repeated calls from extending that delay.
            connectTimer_.stop();
            FLOG_DEBUG << "deleting stream object";
            if (!deleteTimer_.isActive())
                deleteTimer_.start(kDeleteDelayMs);
        } else if (!connectTimer_.isActive()) {
            // Reached only with no dial pending, so further calls neither use up a step of the
            // back-off nor postpone the dial.
            const int delay = backoff_.next(random_());
            FLOG_DEBUG << "started marlix connection timer" << flog::make_field("timeoutMS", delay);
            connectTimer_.start(delay);
        }
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        if (status_ == Closed || status_ == Error || destroying_)
            socket_->abort();
        break;
    case QAbstractSocket::ConnectedState:
        if (destroying_ && (status_ == Starting || status_ == Live)) {
            socket_->disconnectFromHost();
        } else if (status_ == Disconnected) {
            // Remains of the previous connection must go. Half a message in receiveBuffer_ would
            // shift the start of each message after it, and half a message in sendBuffer_ would do
            // the same to the relay.
            sendBuffer_.clear();
            receiveBuffer_.clear();
            awaitingKeyframe_ = false;
            // Qt ignores the option while the socket is not yet connected.
            socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            readControl_.connectionStarted();
            holdTimer_.stop();
            watchReadEvents();
            setStatus(Starting);
            // The socket reports ConnectedState when TCP is up, before the TLS handshake has
            // finished. Qt keeps what is written now and sends it encrypted after the handshake,
            // so the request need not wait for another signal.
            sendStreamRequest();
        } else if (status_ == Closed || status_ == Error) {
            FLOG_DEBUG << "disconnecting marlix socket" << flog::make_field("statusMsg", status_);
            socket_->disconnectFromHost();
        }
        break;
    default:
        break;
    }
}

void MarlixStream::setStatus(StreamStatus status)
{
    // Besides sparing listeners a repeated signal, this ends the recursion between setStatus and
    // checkStateAndStatus.
    if (status == status_)
        return;
    const StreamStatus old = status_;
    status_ = status;
    FLOG_DEBUG << "stream status changed" << flog::make_field("statusMsg", status)
               << flog::make_field("oldStatusMsg", old);
    // Dialling runs while Disconnected, so only Starting keeps the limit.
    if (status_ != Starting)
        startTimer_.stop();
    // A stream has to stay Live for a while to earn short delays again. A relay that accepts it
    // and drops it at once would otherwise be redialled at the shortest delay without end.
    if (old == Live && liveSince_.elapsed() >= timings_.healthyLiveMs)
        backoff_.reset();
    if (status_ == Live)
        liveSince_.start();
    emit statusChanged();
    // Each status other than Live stops the encoder, also when it was not running, so stopEncoder
    // must bear repeated calls.
    invokeSource(status_ == Live ? "startEncoder" : "stopEncoder");
    // Kept last: it may set a further status, and listeners should hear of this change before that
    // one.
    checkStateAndStatus();
}

// Called by name with AutoConnection, so an encoder living in another thread gets the call queued
// in that thread, while one in this thread runs it at once. Without a source nothing happens.
void MarlixStream::invokeSource(const char* method)
{
    if (source_)
        QMetaObject::invokeMethod(source_.data(), method, Qt::AutoConnection);
}

void MarlixStream::setSource(VideoEncoder* encoder)
{
    if (encoder == source_)
        return;
    // The old encoder is stopped before it is let go, and both connections made below are undone;
    // otherwise its frames would still reach this stream, and the end of this stream would stop an
    // encoder now used elsewhere.
    if (source_) {
        invokeSource("stopEncoder");
        disconnect(source_.data(), &VideoEncoder::outVideoFrameData, this, &MarlixStream::videoDataIn);
        disconnect(this, &QObject::destroyed, source_.data(), &VideoEncoder::stopEncoder);
    }
    source_ = encoder;
    if (source_) {
        connect(source_.data(), &VideoEncoder::outVideoFrameData, this, &MarlixStream::videoDataIn);
        connect(this, &QObject::destroyed, source_.data(), &VideoEncoder::stopEncoder);
        // Encoders are otherwise started by the change to Live, which this one has missed.
        if (status_ == Live)
            invokeSource("startEncoder");
    }
    emit sourceChanged();
}

void MarlixStream::destroy()
{
    if (destroying_)
        return;
    FLOG_DEBUG << "destroy called" << flog::make_field("socketState", socket_->state())
               << flog::make_field("streamStatus", status_);
    // The flag alone decides the rest: an unconnected stream is deleted, a dial in progress is
    // aborted, and a running connection is closed first and followed by deletion once the socket
    // reports UnconnectedState.
    destroying_ = true;
    checkStateAndStatus();
}

void MarlixStream::abortConnection()
{
    FLOG_DEBUG << "aborting connection";
    socket_->abort();
}

void MarlixStream::startTimedOut()
{
    if (destroying_ || status_ == Live)
        return;
    // A relay that never starts the stream brings us here on each redial, hence the throttle;
    // recordsDropped tells how many records it held back.
    int recordsDropped = 0;
    if (logThrottle_.admit(recordsDropped))
        FLOG_WARNING << "relay stream did not start in time, reconnecting"
                     << flog::make_field("limitMs", timings_.startLimitMs)
                     << flog::make_field("state", socket_->state()) << flog::make_field("statusMsg", status_)
                     << flog::make_field("obj", static_cast<const MarlixStream*>(this))
                     << flog::make_field("recordsDropped", recordsDropped);
    // Not an error: the stream goes back to Disconnected and redials with the
    // back-off, as after a silent relay.
    socket_->abort();
}

// A socket error is final for this object: Error leads to closing and then deletion in
// checkStateAndStatus, not to a redial. Ends that this class brings about itself, with abort or
// disconnectFromHost, raise no such error by themselves and so lead to Disconnected and a new
// dial.
void MarlixStream::socketError(QAbstractSocket::SocketError error)
{
    const std::string ssl = error == QAbstractSocket::SslHandshakeFailedError ? sslErrorText(socket_) : std::string();
    FLOG_DEBUG << "socket error" << flog::make_field("error", error) << flog::make_field("statusMsg", status_)
               << flog::make_field("state", socket_->state()) << flog::make_field("ssl", ssl);
    setStatus(Error);
}

void MarlixStream::socketSslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors)
        FLOG_ERROR << "socket ssl error" << flog::make_field("error", e.errorString());
}

void MarlixStream::socketStateChanged(QAbstractSocket::SocketState)
{
    checkStateAndStatus();
}

void MarlixStream::socketModeChanged(QSslSocket::SslMode mode)
{
    FLOG_DEBUG << "socket ssl mode changed" << flog::make_field("mode", mode);
}

// The first message on each connection. The status stays Starting until the relay answers it with
// MARLIX_STREAM_CREATED.
void MarlixStream::sendStreamRequest()
{
    marlix::MarlixMsgFromClient msg;
    msg.mutable_accessinfo()->set_accesstoken(::accessToken.toStdString());
    msg.mutable_accessinfo()->set_requestid(utils::requestId());
    marlix::StreamRequest* request = msg.mutable_streamrequest();
    request->set_streamid(streamId_.toStdString());
    request->set_clientid(utils::launchId());
    request->mutable_capabilities()->set_marlixpings(true);
    sendMsg(msg);
}

void MarlixStream::sendMsg(const marlix::MarlixMsgFromClient& msg)
{
    // Dropped rather than kept: sendBuffer_ is emptied on the next connection anyway, and the
    // stream request has to come first there.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        FLOG_DEBUG << "will not queue message as the socket is disconnected" << flog::make_field("msg", msg);
        return;
    }
    if (msg.has_videoframe() && (msg.videoframe().flags() & marlix::DEBUG_FLAG) != 0) {
        FLOG_DEBUG << "FRAME DEBUG: serializing video frame to stream write buffer"
                   << flog::make_field("frameNum", msg.videoframe().framenumber())
                   << flog::make_field("time", utils::currentTimeString());
    }
    if (!utils::serializeProtobufMsg(serializeBuffer_, msg)) {
        FLOG_ERROR << "message serialization failed" << flog::make_field("msg", msg);
        return;
    }
    sendBuffer_.append(serializeBuffer_);
    trySendData();
}

void MarlixStream::trySendData()
{
    if (socket_->state() != QAbstractSocket::ConnectedState || sendBuffer_.isEmpty())
        return;
    // The socket may take less than offered. Of 800 bytes with 500 accepted, the last 300 stay at
    // the front and go out before the next message, so messages are never interleaved.
    const qint64 written = socket_->write(sendBuffer_);
    if (written < 0) {
        FLOG_WARNING << "write of send buffer failed" << flog::make_field("send_buffer_size", sendBuffer_.size());
        // The stream cannot go on after a gap in the bytes, so the connection is ended;
        // checkStateAndStatus redials once it is closed.
        socket_->disconnectFromHost();
        return;
    }
    sendBuffer_.remove(0, static_cast<int>(written));
}

qint64 MarlixStream::unsentBytes() const
{
    // A TLS socket passes what we write on to its inner TCP socket at once,
    // encrypted; that inner buffer is where a stalled peer makes bytes pile up.
    return sendBuffer_.size() + socket_->bytesToWrite() + socket_->encryptedBytesToWrite();
}

void MarlixStream::countReceived(qint64 bytes)
{
    totalBytesRecv_ += bytes;
    emit totalRecvBytesChanged();
    if (!downstream_)
        return;
    bitrateWindowBytes_ += bytes;
    const float elapsed = static_cast<float>(bitrateWindow_.elapsed());
    // The window closes with the first data after a full second, hence the division by the real
    // duration: 250000 bytes in 1250 ms are 2000000 bits / 1.25 = 1600000 bits per second. While
    // nothing arrives, the last figure stands.
    if (elapsed >= 1000.0f) {
        incomingBitrate_ = static_cast<qint64>(static_cast<float>(bitrateWindowBytes_ * 8) / (elapsed / 1000.0f));
        bitrateWindowBytes_ = 0;
        bitrateWindow_.start();
        emit incomingBitrateChanged();
    }
}

void MarlixStream::holdReading(const QObject* holder)
{
    // Asked before hold, because only the first holder starts the timer. A second one joining
    // later must not extend the time for which reading stands still.
    const bool consumersHeld = readControl_.isHeldByConsumers();
    readControl_.hold(holder);
    if (!consumersHeld)
        holdTimer_.start(static_cast<int>(readControl_.untilOverdueMs()));
}

void MarlixStream::releaseReading(const QObject* holder)
{
    // Other holders may remain, or the budget may be spent, so readControl_ says whether this
    // release lets reading go on. The overdue timer stops with the last holder.
    const bool resume = readControl_.release(holder);
    if (!readControl_.isHeldByConsumers())
        holdTimer_.stop();
    if (resume)
        postResume();
}

void MarlixStream::postResume()
{
    if (resumePosted_)
        return;
    // Not from here: a holder may release from within a dispatch.
    resumePosted_ = true;
    QMetaObject::invokeMethod(this, &MarlixStream::resumeReading, Qt::QueuedConnection);
}

void MarlixStream::resumeReading()
{
    // Cleared before reading, so that a release that happens while messages are being handled can
    // post the next resume; cleared afterwards, that request would be lost.
    resumePosted_ = false;
    socketHasData();
}

void MarlixStream::readBudgetRefilled()
{
    // Goes through postResume like a release does, so a refill and a release close together end in
    // a single read.
    if (readControl_.budgetRefilled() || readControl_.mayRead())
        postResume();
}

void MarlixStream::holdOverdue()
{
    if (!readControl_.isHeldByConsumers())
        return;
    // The timer can fire while readControl_, which keeps the time that counts, still sees some
    // left; then it is set again for the rest.
    if (!readControl_.isOverdue()) {
        holdTimer_.start(static_cast<int>(readControl_.untilOverdueMs()));
        return;
    }
    int recordsDropped = 0;
    if (logThrottle_.admit(recordsDropped))
        FLOG_WARNING << "reading held for too long, reading on and dropping frames up to the next keyframe"
                     << flog::make_field("limitMs", timings_.holdLimitMs)
                     << flog::make_field("obj", static_cast<const MarlixStream*>(this))
                     << flog::make_field("recordsDropped", recordsDropped);
    // No holder is removed here, so each still has to call releaseReading. Reading resumes because
    // an overdue hold no longer makes mayRead refuse.
    postResume();
}

void MarlixStream::watchReadEvents()
{
    // Qt reads and decrypts what the relay sends in events of its own before
    // readyRead reaches us: the read notifier of the socket's inner TCP
    // socket, and calls it queues to itself once we have taken bytes out of
    // a full buffer. Those events are where most of reading's cost is, so
    // they are charged whole, ours inside them included. A notifier belongs
    // to one connection; installing again is harmless.
    socket_->installEventFilter(this);
    // findChildren searches all levels, which is how it reaches the notifiers below the inner TCP
    // socket.
    for (QSocketNotifier* notifier : socket_->findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(this);
}

bool MarlixStream::eventFilter(QObject* watched, QEvent* event)
{
    const bool read = event->type() == QEvent::SockAct || (event->type() == QEvent::MetaCall && watched == socket_);
    // A watched event can run inside another one. The outer measurement already contains its time:
    // 5 ms outside with 2 ms of it inside are charged as 5, not 7.
    if (!read || watchedReads_ > 0)
        return QObject::eventFilter(watched, event);
    const auto cpuBefore = CpuBudget::threadCpuTime();
    // While this is above zero, socketHasData leaves the charging to us.
    ++watchedReads_;
    // The event is handled here, in full; the object may go with it, so it is
    // not touched after.
    watched->event(event);
    --watchedReads_;
    chargeReading(CpuBudget::threadCpuTime() - cpuBefore);
    // True tells Qt that the event is dealt with. After the call to event above, false would
    // deliver it a second time.
    return true;
}

void MarlixStream::chargeReading(std::chrono::nanoseconds cpu)
{
    // The cost is booked even while the timer runs, so reading that still happens then is not
    // free. The timer is left alone in that case, and the log record comes with its start.
    readControl_.charge(cpu);
    if (readBudgetTimer_.isActive())
        return;
    const int waitMs = readControl_.budgetWaitMs();
    if (waitMs == 0)
        return;
    readBudgetTimer_.start(waitMs);
    int recordsDropped = 0;
    if (logThrottle_.admit(recordsDropped))
        FLOG_WARNING << "relay sends more than we may read of it, reading it slower"
                     << flog::make_field("cores", readControl_.budget().cores()) << flog::make_field("waitMs", waitMs)
                     << flog::make_field("obj", static_cast<const MarlixStream*>(this))
                     << flog::make_field("recordsDropped", recordsDropped);
}

void MarlixStream::socketHasData()
{
    // The bytes stay in the socket. readyRead need not come again for them, so whoever lifts the
    // pause has to call postResume.
    if (!readControl_.mayRead())
        return;
    if (watchedReads_ > 0) {
        receive();
        return;
    }
    const auto cpuBefore = CpuBudget::threadCpuTime();
    receive();
    chargeReading(CpuBudget::threadCpuTime() - cpuBefore);
}

void MarlixStream::receive()
{
    // Messages left over when a consumer held us come first.
    dispatchReceived();
    // Asked again, because a message just handled may have made a consumer hold us or left some of
    // the backlog undelivered. Reading more now would let receiveBuffer_ grow past the limit set
    // on the socket.
    if (!readControl_.mayRead())
        return;
    const QByteArray data = socket_->readAll();
    if (data.isEmpty())
        return;
    readControl_.heard();
    receiveBuffer_.append(data);
    countReceived(data.size());
    dispatchReceived();
}

bool MarlixStream::relayBytesWaiting() const
{
    // What is left in our buffer while we may read is the start of a message
    // the relay has not finished: that is no sign of life.
    return socket_->bytesAvailable() > 0 || (!readControl_.mayRead() && !receiveBuffer_.isEmpty());
}

void MarlixStream::dispatchReceived()
{
    if (receiveBuffer_.isEmpty())
        return;
    marlix::MarlixMsgFromServer msg;
    // The cursor works on receiveBuffer_ itself, and handlers run while it does. Nothing called
    // from a handler may read from the socket into that buffer; this is why resuming is always
    // queued.
    utils::FrameCursor cursor(receiveBuffer_);
    // After a malformed message there is no telling where the next one starts, so the connection
    // is given up and a new one begins with empty buffers.
    try {
        // A message may end the connection (a status, a failed write); what
        // follows it in the buffer belongs to a connection that is over.
        while (socket_->state() == QAbstractSocket::ConnectedState && readControl_.mayRead()
            && cursor.extractProtobufMsg(msg)) {
            // Working through a backlog counts as hearing from the relay too, so sendPing does not
            // take the time spent on held messages for silence.
            readControl_.heard();
            processIncomingMsg(msg);
        }
    } catch (const flog::exception& e) {
        flog::exception withStream = e;
        withStream << flog::make_field("obj", static_cast<const MarlixStream*>(this));
        flog::global_logger << withStream;
        socket_->disconnectFromHost();
    } catch (const std::runtime_error& e) {
        FLOG_ERROR << "malformed message from marlix" << flog::make_field("error", e.what())
                   << flog::make_field("obj", static_cast<const MarlixStream*>(this));
        socket_->disconnectFromHost();
    }
}

void MarlixStream::processIncomingMsg(const marlix::MarlixMsgFromServer& msg)
{
    switch (msg.of_case()) {
    case marlix::MarlixMsgFromServer::kVideoFrame:
        processIncomingVideoFrame(msg);
        break;
    case marlix::MarlixMsgFromServer::kStreamStatus:
        processStreamStatusMsg(msg);
        break;
    case marlix::MarlixMsgFromServer::kCustomPayload:
        processCustomPayload(msg);
        break;
    case marlix::MarlixMsgFromServer::kWelcome:
        processWelcome(msg);
        break;
    case marlix::MarlixMsgFromServer::kPing:
        processPing(msg);
        break;
    default:
        // Kinds we do not know are skipped, so a relay that sends additional ones does not break
        // the connection.
        FLOG_DEBUG << "unprocessed msg from marlix" << flog::make_field("msg", msg);
        break;
    }
}

void MarlixStream::processIncomingVideoFrame(const marlix::MarlixMsgFromServer& msg)
{
    if ((msg.videoframe().flags() & marlix::DEBUG_FLAG) != 0) {
        FLOG_DEBUG << "FRAME DEBUG: received video frame"
                   << flog::make_field("frameNum", msg.videoframe().framenumber())
                   << flog::make_field("time", utils::currentTimeString());
    }
    // Frames show that the stream works while its "created" is late; a
    // relay's pings or welcome show only that the relay is there.
    if (status_ == Starting)
        startTimer_.start(timings_.startLimitMs);
    // Called for each frame, even when the answer is to drop it, since it has to see the keyframe
    // that ends the dropping. Frames between keyframes build on earlier ones and cannot be decoded
    // after a gap.
    if (readControl_.passFrame((msg.videoframe().flags() & marlix::KEYFRAME) != 0))
        emit videoDataOut(VideoFrameData::fromVideoFrame(msg.videoframe()));
}

void MarlixStream::processStreamStatusMsg(const marlix::MarlixMsgFromServer& msg)
{
    if (!msg.has_replyinfo()) {
        FLOG_ALERT << "stream status message does not contain reply info... this is a bug"
                   << flog::make_field("msg", msg);
        return;
    }
    const common::ReplyStatusCode code = msg.replyinfo().statuscode();
    const std::string codeName = common::ReplyStatusCode_Name(code);
    FLOG_DEBUG << "processing stream status update" << flog::make_field("code", codeName)
               << flog::make_field("statusMsg", msg.replyinfo().statusmessage());
    switch (code) {
    case common::MARLIX_STREAM_CREATED:
        // Only a stream that is waiting for this answer may go Live; a late one must not revive a
        // stream that has already ended.
        if (status_ == Starting)
            setStatus(Live);
        else
            FLOG_DEBUG << "stream created on marlix but client is in invalid state"
                       << flog::make_field("statusMsg", status_);
        break;
    case common::MARLIX_STREAM_CLOSED:
        setStatus(Closed);
        break;
    // Both time-outs mean the relay has given the stream up: staying Live
    // would encode into a dead stream.
    case common::MARLIX_STREAM_ERROR:
    case common::MARLIX_STREAM_TIMEOUT:
    case common::MARLIX_CLIENT_TIMEOUT:
        setStatus(Error);
        break;
    default:
        FLOG_DEBUG << "stream status code not handled.. assuming the worst and destroying stream"
                   << flog::make_field("code", codeName);
        break;
    }
}

void MarlixStream::processCustomPayload(const marlix::MarlixMsgFromServer& msg)
{
    // Payloads of other kinds are ignored without a record. Mouse states are passed on by a
    // downstream only.
    if (!msg.custompayload().has_mousestate())
        return;
    if (!downstream_) {
        FLOG_WARNING << "upstream received a MouseState msg from marlix" << flog::make_field("msg", msg);
        return;
    }
    emit mouseStateOut(UserInputMouseState(msg.custompayload().mousestate()));
}

void MarlixStream::processWelcome(const marlix::MarlixMsgFromServer& msg)
{
    // The arg call with two strings replaces both markers in one pass, so a "%2" inside the
    // version text is not taken for a marker. Version "1.4" and environment "test" give "v1.4
    // (env: test)".
    const QString version
        = QStringLiteral("v%1 (env: %2)")
              .arg(QString::fromStdString(msg.welcome().version()), QString::fromStdString(msg.welcome().env()));
    const QString name = QString::fromStdString(msg.welcome().name());
    // A relay can send its welcome again after a reconnect, so listeners hear of it only when the
    // text differs.
    if (version != marlixVersion_) {
        marlixVersion_ = version;
        emit marlixVersionChanged();
    }
    if (name != marlixName_) {
        marlixName_ = name;
        emit marlixNameChanged();
    }
}

void MarlixStream::sendPing()
{
    // pingTimer_ runs for the whole life of the object. Before Live it has nothing to do here, as
    // startTimer_ guards that phase.
    if (socket_->state() != QAbstractSocket::ConnectedState || status_ != Live)
        return;
    // Bytes that wait unread show that the relay is alive even though we take nothing from it, so
    // a long hold on our side is not mistaken for silence. The disconnect leads to a redial, not
    // to Error.
    if (readControl_.isSilent(relayBytesWaiting())) {
        FLOG_WARNING << "no data from marlix, reconnecting" << flog::make_field("silentMs", readControl_.silentForMs())
                     << flog::make_field("obj", static_cast<const MarlixStream*>(this));
        socket_->disconnectFromHost();
        return;
    }
    const qint64 stamp = clock_();
    marlix::MarlixMsgFromClient msg;
    msg.mutable_ping()->set_type(marlix::PING);
    msg.mutable_ping()->set_clienttimestamp(stamp);
    sendMsg(msg);
    // Remembered so that processPong can tell whether the answer to this stamp came without a
    // delay of our own making.
    readControl_.pingSent(stamp);
}

void MarlixStream::processPing(const marlix::MarlixMsgFromServer& msg)
{
    if (status_ != Live)
        return;
    if (msg.ping().type() == marlix::PING)
        sendPong(msg.ping());
    else if (msg.ping().type() == marlix::PONG)
        processPong(msg.ping());
}

void MarlixStream::sendPong(const marlix::Ping& ping)
{
    // The relay's ping goes back with its timestamps as they came; just the type is changed, so
    // the relay can work out its own round trip.
    marlix::MarlixMsgFromClient msg;
    *msg.mutable_ping() = ping;
    msg.mutable_ping()->set_type(marlix::PONG);
    sendMsg(msg);
}

void MarlixStream::processPong(const marlix::Ping& pong)
{
    // One that waited behind frames we held says how far behind our consumer
    // is, not how the path to the relay is.
    if (!readControl_.isPongFresh(pong.clienttimestamp()))
        return;
    const qint64 now = clock_();
    // The first pong has no predecessor to compare with; it just sets the two stamps, whose -1
    // means none yet.
    if (lastClientTimestamp_ != -1 && lastMarlixTimestamp_ != -1) {
        // How much longer this ping travelled to the relay than the one before. Relay stamps 1000
        // and 1320 with client stamps 5000 and 5300 give 320 - 300 = 20, so it arrived 20 ms later
        // than its spacing would suggest. Comparing differences cancels the offset between the two
        // clocks.
        const int sample
            = clampedToInt(saturatedDifference(saturatedDifference(pong.marlixtimestamp(), lastMarlixTimestamp_),
                saturatedDifference(pong.clienttimestamp(), lastClientTimestamp_)));
        if (sample != quality_) {
            quality_ = sample;
            emit qualityChanged(static_cast<double>(sample));
        }
        qualityWindow_.push_back(sample);
        if (qualityWindow_.size() > kQualityWindowSize)
            qualityWindow_.erase(qualityWindow_.begin());
        // Summed as qint64, since several samples clamped to the limits of int would overflow an
        // int.
        avgQuality_ = static_cast<double>(std::accumulate(qualityWindow_.begin(), qualityWindow_.end(), qint64 { 0 }))
            / static_cast<double>(qualityWindow_.size());
        emit avgQualityChanged(avgQuality_);
    }
    lastClientTimestamp_ = pong.clienttimestamp();
    lastMarlixTimestamp_ = pong.marlixtimestamp();
    // The full round trip, with both stamps from our own clock: sent at 5300 and answered at 5345
    // gives 45 ms.
    const int latency = clampedToInt(saturatedDifference(now, pong.clienttimestamp()));
    if (latency != latency_) {
        latency_ = latency;
        emit latencyChanged();
    }
}

void MarlixStream::videoDataIn(VideoFrameData data)
{
    if (status_ != Live) {
        FLOG_DEBUG << "dropping video data because of status (must be Live)" << flog::make_field("statusMsg", status_);
        return;
    }
    // Tested before the keyframe rule, so a keyframe is dropped as well while too much is unsent.
    // The warning comes once per gap, as awaitingKeyframe_ stays set until a keyframe gets
    // through.
    if (unsentBytes() > kSendCapBytes) {
        if (!awaitingKeyframe_)
            FLOG_WARNING << "relay is not taking our data, dropping video until the next keyframe"
                         << flog::make_field("unsent", unsentBytes());
        awaitingKeyframe_ = true;
        return;
    }
    // After a gap, frames that build on the lost ones are useless to the receiver and would just
    // fill the buffer again.
    if (awaitingKeyframe_ && !data.keyframe)
        return;
    awaitingKeyframe_ = false;
    marlix::MarlixMsgFromClient msg;
    data.toVideoFrame(*msg.mutable_videoframe());
    sendMsg(msg);
}

void MarlixStream::mouseStateIn(UserInputMouseState mouseState)
{
    // Dropped and not kept for later: by the time the stream is Live again, the mouse state would
    // be out of date.
    if (status_ != Live)
        return;
    marlix::MarlixMsgFromClient msg;
    mouseState.toMouseState(*msg.mutable_custompayload()->mutable_mousestate());
    sendMsg(msg);
}

std::ostream& operator<<(std::ostream& os, MarlixStream::StreamStatus status)
{
    switch (status) {
    case MarlixStream::Starting:
        return os << "Starting";
    case MarlixStream::Live:
        return os << "Live";
    case MarlixStream::Closed:
        return os << "Closed";
    case MarlixStream::Error:
        return os << "Error";
    case MarlixStream::Disconnected:
        return os << "Disconnected";
    }
    return os << "Unknown";
}

std::ostream& operator<<(std::ostream& os, const MarlixStream* stream)
{
    if (!stream)
        return os << "nullptr";
    return os << "MarlixStream[id=" << stream->streamUrl().toString().toStdString() << "," << stream->status()
              << ",dir=" << (stream->isDownstream() ? "downstream" : "upstream") << "]";
}

namespace {
void printPing(std::ostream& os, const marlix::Ping& ping)
{
    os << "Ping[client=" << ping.clienttimestamp() << ",marlix=" << ping.marlixtimestamp() << "]";
}
void printFrame(std::ostream& os, const marlix::VideoFrame& frame)
{
    // Gives the size in place of the data, which keeps a log record short however large the frame
    // is.
    os << "VideoFrame[#" << frame.framenumber() << ",size=" << frame.videodata().size() << "]";
}
} // namespace

std::ostream& operator<<(std::ostream& os, const marlix::MarlixMsgFromClient& msg)
{
    os << "MarlixMsgFromClient[";
    switch (msg.of_case()) {
    case marlix::MarlixMsgFromClient::OF_NOT_SET:
        os << "EMPTY";
        break;
    case marlix::MarlixMsgFromClient::kVideoFrame:
        printFrame(os, msg.videoframe());
        break;
    case marlix::MarlixMsgFromClient::kCustomPayload:
        os << "CustomPayload[]";
        break;
    case marlix::MarlixMsgFromClient::kStreamRequest:
        os << "StreamRequest[" << msg.streamrequest().streamid() << "]";
        break;
    case marlix::MarlixMsgFromClient::kPing:
        printPing(os, msg.ping());
        break;
    default:
        os << "unknown message type";
        break;
    }
    // The request id is enough to match the record with the relay's answer; the access token
    // beside it is left out of the text.
    if (msg.has_accessinfo())
        os << ", requestId='" << msg.accessinfo().requestid() << "'";
    return os << "]";
}

std::ostream& operator<<(std::ostream& os, const marlix::MarlixMsgFromServer& msg)
{
    os << "MarlixMsgFromServer[";
    // Reply info is separate from the kind of message, so it is printed ahead of whatever the
    // switch adds.
    if (msg.has_replyinfo())
        os << "Reply[" << common::ReplyStatusCode_Name(msg.replyinfo().statuscode()) << ","
           << msg.replyinfo().statusmessage() << "]";
    switch (msg.of_case()) {
    case marlix::MarlixMsgFromServer::OF_NOT_SET:
        os << "EMPTY";
        break;
    case marlix::MarlixMsgFromServer::kVideoFrame:
        printFrame(os, msg.videoframe());
        break;
    case marlix::MarlixMsgFromServer::kStreamStatus:
        os << "StreamStatus[" << msg.streamstatus().streamid() << "]";
        break;
    case marlix::MarlixMsgFromServer::kCustomPayload:
        os << "CustomPayload[]";
        break;
    case marlix::MarlixMsgFromServer::kPing:
        printPing(os, msg.ping());
        break;
    default:
        os << "[unknown message type]";
        break;
    }
    if (msg.has_replyinfo() && !msg.replyinfo().requestid().empty())
        os << ", requestId='" << msg.replyinfo().requestid() << "'";
    return os << "]";
}
