/*
 * Keeps one voice server connection in line with three inputs: a user, an upstream media stream
 * and the wish to connect. The setters store an input and emit its change signal, which runs
 * checkForConnect to start or stop the connection. State reports of the TS3 client arrive in
 * onStateChanged, whose stateChanged runs checkForConnect again, so a lost connection is retried,
 * after a growing delay if the attempt never got through. The client must exist before the manager
 * is constructed, as its signals are hooked up only there.
 */
#include "voice/audio_connection_manager.h"

#include "flog/flog.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "types/qml_module.h"
#include "voice/ts3_client.h"

#include <QQmlEngine>

#include <sstream>
#include <stdexcept>

AudioConnectionManager* AudioConnectionManager::instance_ = nullptr;

namespace {

// The printed forms of the inputs; a stream prints with its path masked, as
// the path of an audio URL is the voice server's password.
std::string printable(const MediaStream* stream)
{
    if (!stream)
        return "nullptr";
    std::ostringstream os;
    os << *stream;
    return os.str();
}

std::string printable(const User* user)
{
    if (!user)
        return "nullptr";
    std::ostringstream os;
    os << *user;
    return os.str();
}

const QObject* obj(const AudioConnectionManager* m)
{
    return m;
}

} // namespace

std::ostream& operator<<(std::ostream& os, AudioConnectionManager::EAudioConnectionState state)
{
    switch (state) {
    case AudioConnectionManager::Disconnected:
        return os << "Disconnected";
    case AudioConnectionManager::Connecting:
        return os << "Connecting";
    case AudioConnectionManager::Connected:
        return os << "Connected";
    }
    return os << "Unknown";
}

AudioConnectionManager::AudioConnectionManager(int implementation, QObject* parent)
    : QObject(parent)
{
    // Thrown before instance_ is touched; a constructor that throws runs no destructor, so the
    // existing instance stays registered.
    if (instance_)
        throw std::runtime_error("AudioConnectionManager is a singleton and there is already an instance");
    instance_ = this;
    implementation_ = static_cast<EImplType>(implementation);
    retryTimer_.setSingleShot(true);
    nextRetryMs_ = timings_.firstRetryMs;
    connect(&retryTimer_, &QTimer::timeout, this, &AudioConnectionManager::checkForConnect);

    if (implementation_ != Lib_TS3)
        FLOG_ERROR << "No or invalid audio implementation defined!" << flog::make_field("obj", obj(this));
    else
        initTS3Handler();

    // Qt calls slots in the order they were connected. For a new user or stream
    // disconnectFromServer must come before checkForConnect, or the connection just started would
    // be stopped again.
    connect(this, &AudioConnectionManager::userChanged, this, &AudioConnectionManager::disconnectFromServer);
    connect(
        this, &AudioConnectionManager::audioMediaUpstreamChanged, this, &AudioConnectionManager::disconnectFromServer);
    connect(this, &AudioConnectionManager::userChanged, this, &AudioConnectionManager::checkForConnect);
    connect(this, &AudioConnectionManager::stateChanged, this, &AudioConnectionManager::checkForConnect);
    connect(this, &AudioConnectionManager::wantConnectChanged, this, &AudioConnectionManager::checkForConnect);
    connect(this, &AudioConnectionManager::audioMediaUpstreamChanged, this, &AudioConnectionManager::checkForConnect);
}

AudioConnectionManager::~AudioConnectionManager()
{
    instance_ = nullptr;
}

TS3Client* AudioConnectionManager::ts3() const
{
    return implementation_ == Lib_TS3 ? TS3Client::instance() : nullptr;
}

void AudioConnectionManager::initTS3Handler()
{
    TS3Client* client = TS3Client::instance();
    if (!client) {
        FLOG_ERROR << "TS3 client is not initialized!" << flog::make_field("obj", obj(this));
        return;
    }
    connect(client, &TS3Client::errorOccurred, this, [this](uint code) { onConnectError(static_cast<int>(code)); });
    connect(client, &TS3Client::stateChanged, this, &AudioConnectionManager::onStateChanged);
    connect(client, &TS3Client::talkStatusChanged, this, &AudioConnectionManager::forwardTalk);
    FLOG_DEBUG << "audio connection manager spawned" << flog::make_field("obj", obj(this))
               << flog::make_field("impl", *client);
}

// Acts only when state_ is Disconnected or Connected. A wish withdrawn while Connecting is dealt
// with once Connected is reached, because stateChanged calls this again.
void AudioConnectionManager::checkForConnect()
{
    const bool wanted = wantConnect_ && user_ && audioMediaUpstream_;
    FLOG_DEBUG << "audio connection manager check" << flog::make_field("obj", obj(this))
               << flog::make_field("wantConnect", wantConnect_) << flog::make_field("state", state_)
               << flog::make_field("audioStream", printable(audioMediaUpstream_))
               << flog::make_field("user", printable(user_));
    TS3Client* client = ts3();
    if (!client)
        return;
    if (wanted && state_ == Disconnected) {
        // A pending retry holds back every caller, not just the timer. The timeout itself gets
        // past, since a single-shot timer is already inactive when it fires.
        if (retryTimer_.isActive())
            return;
        const QUrl url = audioMediaUpstream_->url();
        if (url.port() < 0) {
            // Without a port there is no voice server to reach; connecting to
            // some made-up port would only fail later and less clearly.
            FLOG_ERROR << "voice server URL has no port" << flog::make_field("obj", obj(this))
                       << flog::make_field("audioStream", printable(audioMediaUpstream_));
            setError(QStringLiteral("Audio Error: voice server URL has no port"));
            return;
        }
        const QString host = url.host(QUrl::FullyDecoded);
        // Drops the leading slash: the path "/abc" gives the password "abc".
        const QString password = url.path(QUrl::FullyDecoded).mid(1);
        // Cleared before the request, so that onStateChanged can tell whether this attempt, and
        // not an earlier one, reached the client's Connected state.
        attemptConnected_ = false;
        // If the client returns false, both flags stay false: no talk is forwarded, and a later
        // Disconnected report does not count as an interruption.
        connectRequested_
            = client->startServerConnection(host, static_cast<quint16>(url.port()), user_->id(), password);
        talkOpen_ = connectRequested_;
    } else if (!wanted && state_ == Connected) {
        client->stopServerConnection();
        connectRequested_ = false;
        endTalk();
    }
}

void AudioConnectionManager::onStateChanged()
{
    TS3Client* client = ts3();
    if (!client)
        return;
    const EAudioConnectionState old = state_;
    const ELibTS3ConnectionState ts3state = client->state();
    // The client's Connected and Establishing leave state_ as it is; only its Established counts
    // as Connected here.
    switch (ts3state) {
    case ELibTS3ConnectionState::Disconnected:
        state_ = Disconnected;
        break;
    case ELibTS3ConnectionState::Connecting:
        state_ = Connecting;
        break;
    case ELibTS3ConnectionState::Established:
        // Code 0 means no error and empties the text that an earlier nonzero code left.
        onConnectError(0);
        state_ = Connected;
        resetRetry();
        break;
    case ELibTS3ConnectionState::Connected:
        attemptConnected_ = true;
        break;
    case ELibTS3ConnectionState::Establishing:
        break;
    }
    FLOG_DEBUG << "audio connection manager state changed" << flog::make_field("obj", obj(this))
               << flog::make_field("state", state_) << flog::make_field("ts3state", ts3state);
    // Before stateChanged, which may already start the next connection.
    if (state_ == Disconnected)
        endTalk();
    // The paths that stop a connection on purpose clear connectRequested_, so finding it set here
    // means the connection was lost or never came about.
    if (state_ == Disconnected && connectRequested_) {
        FLOG_ERROR << "audio connection manager disconnected" << flog::make_field("obj", obj(this))
                   << flog::make_field("state", state_) << flog::make_field("ts3state", ts3state);
        setError(QStringLiteral("Audio connection interrupted"));
        // An attempt that did get through arms no timer, so the stateChanged below lets
        // checkForConnect reconnect at once.
        if (!attemptConnected_) {
            // A server that refuses or cannot be reached would otherwise be
            // hammered in a tight loop, each turn a new identity and a record.
            FLOG_INFO << "audio connection retry scheduled" << flog::make_field("obj", obj(this))
                      << flog::make_field("delay_ms", nextRetryMs_);
            // The timer has to run before stateChanged is emitted, or checkForConnect would start
            // the next attempt without any delay.
            retryTimer_.start(nextRetryMs_);
            // Doubled only after use: a first delay of 1000 with a maximum of 5000 would give
            // waits of 1000, 2000, 4000, 5000 and then 5000 each time.
            nextRetryMs_ = std::min(nextRetryMs_ * 2, timings_.maxRetryMs);
        }
    }
    if (state_ != old)
        emit stateChanged();
    // Entering or leaving Connected counts; a step from Disconnected to Connecting does not.
    if ((old == Connected) != (state_ == Connected))
        emit connectedChanged();
}

void AudioConnectionManager::onConnectError(int code)
{
    if (code == errorCode_)
        return;
    errorCode_ = code;
    emit errorCodeChanged();
    setError(code ? QStringLiteral("Audio Error: ") + getErrorMessage(static_cast<uint>(code)) : QString());
}

QString AudioConnectionManager::getErrorMessage(uint code) const
{
    return implementation_ == Lib_TS3 ? TS3Client::errorText(code) : QString();
}

void AudioConnectionManager::setError(QString error)
{
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

// Unlike checkForConnect, this stops the client whatever state_ is, so an attempt still under way
// for the old user or stream is dropped too.
void AudioConnectionManager::disconnectFromServer()
{
    if (TS3Client* client = ts3())
        client->stopServerConnection();
    connectRequested_ = false;
    endTalk();
}

void AudioConnectionManager::forwardTalk(const QString& id, bool isTalking)
{
    if (talkOpen_)
        emit userTalkStatusChanged(id, isTalking);
}

// Ends the span of forwarded talk that checkForConnect opened. Further calls are silent, so
// setUser and the disconnectFromServer that its signal triggers emit allTalkStopped once between
// them.
void AudioConnectionManager::endTalk()
{
    if (!talkOpen_)
        return;
    talkOpen_ = false;
    FLOG_DEBUG << "voice ended, nobody talks" << flog::make_field("obj", obj(this));
    emit allTalkStopped();
}

// The setters call this before emitting their change signal: with the timer still running,
// checkForConnect would ignore the new input until the old delay had passed.
void AudioConnectionManager::resetRetry()
{
    retryTimer_.stop();
    nextRetryMs_ = timings_.firstRetryMs;
}

void AudioConnectionManager::setUser(User* user)
{
    if (user == user_)
        return;
    if (TS3Client* client = ts3())
        client->stopServerConnection();
    connectRequested_ = false;
    endTalk();
    user_ = user;
    // Former users stay connected to onUserLost, which ignores any but the current one. The unique
    // connection avoids a second call for a user that is set again.
    if (user_)
        connect(user_, &QObject::destroyed, this, &AudioConnectionManager::onUserLost, Qt::UniqueConnection);
    resetRetry();
    emit userChanged();
}

void AudioConnectionManager::setAudioMediaUpstream(MediaStream* stream)
{
    if (stream == audioMediaUpstream_)
        return;
    FLOG_DEBUG << "set audio media upstream" << flog::make_field("obj", obj(this))
               << flog::make_field("old", printable(audioMediaUpstream_)) << flog::make_field("new", printable(stream));
    if (audioMediaUpstream_)
        disconnect(audioMediaUpstream_, &QObject::destroyed, this, &AudioConnectionManager::onAudioMediaStreamLost);
    audioMediaUpstream_ = stream;
    if (audioMediaUpstream_)
        connect(audioMediaUpstream_, &QObject::destroyed, this, &AudioConnectionManager::onAudioMediaStreamLost);
    resetRetry();
    emit audioMediaUpstreamChanged();
}

void AudioConnectionManager::setWantConnect(bool wantConnect)
{
    if (wantConnect == wantConnect_)
        return;
    wantConnect_ = wantConnect;
    resetRetry();
    emit wantConnectChanged();
}

void AudioConnectionManager::setTestMode(bool enabled)
{
    if (enabled == testMode_)
        return;
    TS3Client* client = ts3();
    // The client has the last word: if it is absent or refuses, testMode_ keeps its value and
    // nothing is emitted.
    if (!client || !client->setTestMode(enabled))
        return;
    testMode_ = enabled;
    emit testModeChanged(enabled);
}

// QObject's destructor emits destroyed, when the MediaStream part is already gone, so the pointer
// may only be compared here, not used as a stream.
void AudioConnectionManager::onAudioMediaStreamLost(QObject* stream)
{
    if (stream != audioMediaUpstream_ || !stream)
        return;
    // Nulled before the signal, because checkForConnect prints the stream and reads its URL.
    audioMediaUpstream_ = nullptr;
    emit audioMediaUpstreamChanged();
}

void AudioConnectionManager::onUserLost(QObject* user)
{
    if (user != user_ || !user)
        return;
    // Likewise nulled first, as checkForConnect prints the user; the signal then stops the
    // connection made for it.
    user_ = nullptr;
    emit userChanged();
}

// QML can refer to the type but not create one; the single instance comes from C++.
void AudioConnectionManager::registerType()
{
    qmlRegisterUncreatableType<AudioConnectionManager>(qml_module::uri, qml_module::versionMajor,
        qml_module::versionMinor, "AudioConnectionManager", QString::fromLatin1(qml_reason::providedByCppSide));
}
