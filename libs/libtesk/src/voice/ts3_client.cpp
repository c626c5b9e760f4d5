/*
 * Wraps the voice library's C interface in one Qt object that owns a single connection handler and
 * the two device handlers. Library callbacks reach it through a locked pointer and do no more than
 * log or emit signals; for a callback on another thread, Qt's automatic connections queue the
 * slots to the wrapper's own thread. There the connection state, push-to-talk, the mute list and
 * the microphone mute are kept. Those settings may change at any time, but reach the library only
 * in the Established state, and that state applies them afresh.
 */
#include "voice/ts3_client.h"

#include "flog/flog.h"
#include "types/qml_module.h"
#include "voice/ts3_device_handler.h"
#include "voice_sdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QQmlEngine>
#include <QVector>

#include <cstring>
#include <mutex>
#include <shared_mutex>

TS3Client* TS3Client::instance_ = nullptr;

namespace {

// The wrapper as the library's callbacks see it: set once construction has
// finished, cleared before destruction begins. Callbacks hold the lock for
// their whole run, so the destructor cannot free the wrapper under one.
std::shared_mutex callbackGate;
TS3Client* callbackTarget = nullptr;

const char* const callbackObj = "ts3client_ClientLib";

} // namespace

// The library's callbacks; they may touch the wrapper only through signals.
struct TS3Callbacks {
    static void onConnectStatusChange(uint64_t handler, int status, unsigned int error)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        TS3Client* client = callbackTarget;
        // Status events of another connection handler are ignored. The error goes out before the
        // state, so a direct listener knows the reason when it sees the state change. Only 0 to 4
        // are cast to the enum; a status of 5 would be logged and dropped.
        if (!client || handler != client->handlerId_)
            return;
        if (error != 0)
            emit client->errorOccurred(error);
        if (status >= 0 && status <= 4) {
            emit client->ts3ClientLibStateChanged(static_cast<ELibTS3ConnectionState>(status));
            return;
        }
        FLOG_WARNING << "Unhandled TS3 connect status" << flog::make_field("obj", callbackObj)
                     << flog::make_field("ts3StatusCode", status);
    }

    static void clientMoved(
        const char* message, uint64_t handler, uint16_t clientId, uint64_t oldChannel, uint64_t newChannel)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        TS3Client* client = callbackTarget;
        if (!client)
            return;
        // The nickname serves the log alone, so a failed lookup leaves the placeholder and the
        // signal still goes out. It leads to updateMutedUsers, which applies the mute list to
        // whoever has just arrived.
        QString nick = QStringLiteral("unknown");
        ts3::getClientNick(nick, handler, clientId);
        FLOG_DEBUG << message << flog::make_field("obj", callbackObj) << flog::make_field("tsClientID", clientId)
                   << flog::make_field("tsNick", nick) << flog::make_field("tsOldChannel", oldChannel)
                   << flog::make_field("tsNewChannel", newChannel);
        emit client->clientListChanged();
    }

    static void onClientMove(uint64_t handler, uint16_t clientId, uint64_t oldChannel, uint64_t newChannel, int)
    {
        clientMoved("client moved channels", handler, clientId, oldChannel, newChannel);
    }

    static void onClientMoveMoved(
        uint64_t handler, uint16_t clientId, uint64_t oldChannel, uint64_t newChannel, int, uint16_t)
    {
        clientMoved("client was moved", handler, clientId, oldChannel, newChannel);
    }

    static void onServerError(
        uint64_t, const char* message, unsigned int code, const char* returnCode, const char* extraMessage)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        // Code 0 means success. Other codes are logged here and not passed on through
        // errorOccurred.
        if (!callbackTarget || code == 0)
            return;
        FLOG_WARNING << "ts3client server error event" << flog::make_field("obj", callbackObj)
                     << flog::make_field("tsErrorMsg", message ? message : "") << flog::make_field("tsErrorCode", code)
                     << flog::make_field("tsReturnCode", returnCode ? returnCode : "")
                     << flog::make_field("tsExtraMsg", extraMessage ? extraMessage : "");
    }

    static void onTalkStatusChange(uint64_t handler, int status, int, uint16_t clientId)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        TS3Client* client = callbackTarget;
        if (!client)
            return;
        QString nick;
        // Listeners know a speaker by nickname, not by client id, so an event without one is
        // dropped. A status of 1 means talking, and any other value counts as silence.
        if (const unsigned int err = ts3::getClientNick(nick, handler, clientId)) {
            FLOG_WARNING << "failed to get user nickname from ts3" << flog::make_field("obj", callbackObj)
                         << flog::make_field("ts3ClientId", clientId) << flog::make_field("ts3StatusCode", status)
                         << flog::make_field("error", TS3Client::errorText(err));
            return;
        }
        emit client->talkStatusChanged(nick, status == 1);
    }

    static void onDeviceList(const char* mode, int direction)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        if (TS3Client* client = callbackTarget)
            emit client->deviceListChanged(QString::fromUtf8(mode ? mode : ""), direction == 1);
    }

    static void onUserLoggingMessage(
        const char* message, int level, const char* channel, uint64_t logId, const char*, const char*)
    {
        std::shared_lock<std::shared_mutex> lock(callbackGate);
        if (!callbackTarget)
            return;
        // Levels without a case of their own, such as 3 or 5, stay at debug. The check after the
        // switch drops unwanted messages before their text and fields are put together.
        int lvl = flog::level::debug;
        switch (level) {
        case 0:
            lvl = flog::level::critical;
            break;
        case 1:
            lvl = flog::level::error;
            break;
        case 2:
            lvl = flog::level::warning;
            break;
        case 4:
            lvl = flog::level::info;
            break;
        default:
            break;
        }
        if (!flog::global().acceptsLevel(lvl))
            return;
        flog::global().log(lvl, __FILE__, __LINE__, "onUserLoggingMessageCallback")
            << (message ? message : "") << flog::make_field("obj", callbackObj) << flog::make_field("id", logId)
            << flog::make_field("channel", channel ? channel : "");
    }

    // The library hands the password it was given; it goes back unchanged,
    // cut to the buffer and always terminated.
    static void onPassword(uint64_t, const char* password, char* buffer, int size)
    {
        // Takes no lock and needs no wrapper, since it works on the library's arguments alone.
        ts3::copyPassword(password, buffer, size);
    }
};

std::ostream& operator<<(std::ostream& os, ELibTS3ConnectionState state)
{
    switch (state) {
    case ELibTS3ConnectionState::Disconnected:
        return os << "Disconnected";
    case ELibTS3ConnectionState::Connecting:
        return os << "Connecting";
    case ELibTS3ConnectionState::Connected:
        return os << "Connected";
    case ELibTS3ConnectionState::Establishing:
        return os << "Establishing";
    case ELibTS3ConnectionState::Established:
        return os << "Established";
    }
    return os << "Unknown";
}

TS3Client::TS3Client(QObject* parent)
    : QObject(parent)
{
    // Thrown before the library is touched. A constructor that throws runs no destructor of its
    // own class, so the first wrapper and instance_ stay intact.
    if (instance_)
        throw std::runtime_error("only once instance of TS3Client is allowed");
    instance_ = this;
    initTS();
    // Qt needs the type registered to copy the state into a queued event when the signal comes
    // from another thread.
    qRegisterMetaType<ELibTS3ConnectionState>("ELibTS3ConnectionState");
    // Slots run in the order they were connected. This one stores the new state, which
    // updateInputActive reads in the next; swapped, the report of Established would find the old
    // state there, return early and leave the microphone setting unapplied.
    connect(this, &TS3Client::ts3ClientLibStateChanged, this, &TS3Client::onTs3ClientLibStateChanged);
    connect(this, &TS3Client::ts3ClientLibStateChanged, this, &TS3Client::updateInputActive);
    connect(this, &TS3Client::clientListChanged, this, &TS3Client::updateMutedUsers);
    connect(this, &TS3Client::pushToTalkActiveChanged, this, &TS3Client::updateInputActive);
    connect(this, &TS3Client::micMuteChanged, this, &TS3Client::updateInputActive);
    // Until now callbacks found no target and dropped their events, so the library could start up
    // and the device handlers could be built without one reaching a half-made wrapper.
    std::unique_lock<std::shared_mutex> lock(callbackGate);
    callbackTarget = this;
}

TS3Client::~TS3Client()
{
    {
        // Waits for running callbacks to finish. The lock is released at the end of this block,
        // before the library is shut down: a callback arriving during the shutdown must be able to
        // enter, find null and return, not wait on the destructor.
        std::unique_lock<std::shared_mutex> lock(callbackGate);
        callbackTarget = nullptr;
    }
    instance_ = nullptr;
    // The connection handler goes first, as its id means something only while the library is up.
    destroyServerConnection();
    if (const unsigned int err = ts3client_destroyClientLib()) {
        FLOG_ERROR << "Failed to destroy clientlib" << flog::make_field("obj", *this)
                   << flog::make_field("error", errorText(err));
        emit errorOccurred(err);
    }
}

QString TS3Client::errorText(unsigned int code)
{
    char* text = nullptr;
    // A code the library cannot explain yields a fixed phrase, so that logs and the interface do
    // not show an empty error.
    if (ts3client_getErrorMessage(code, &text) != 0 || !text)
        return QStringLiteral("Invalid error code");
    return ts3::takeText(text);
}

void TS3Client::initTS()
{
    // The braces set the entries not assigned below to null. Left uninitialised, they would hold
    // stray function pointers that the library might call.
    ClientUIFunctions callbacks {};
    callbacks.onConnectStatusChangeCallback = &TS3Callbacks::onConnectStatusChange; // 0
    callbacks.onClientMoveEvent = &TS3Callbacks::onClientMove; // 9
    callbacks.onClientMoveMovedEvent = &TS3Callbacks::onClientMoveMoved; // 12
    callbacks.onServerErrorEvent = &TS3Callbacks::onServerError; // 19
    callbacks.onTalkStatusChangeCallback = &TS3Callbacks::onTalkStatusChange; // 22
    callbacks.onDeviceListCallback = &TS3Callbacks::onDeviceList; // 33
    callbacks.onUserLoggingMessageCallback = &TS3Callbacks::onUserLoggingMessage; // 40
    callbacks.onPasswordCallback = &TS3Callbacks::onPassword; // 45
    // Kept in a named variable because constData points into it and must stay valid during the
    // init call. The path ends with a separator.
    const QByteArray resources = (QCoreApplication::applicationDirPath() + QDir::separator()).toUtf8();
    const unsigned int err = ts3client_initClientLib(&callbacks, nullptr, 4, nullptr, resources.constData());
    ts3client_setLogVerbosity(2);
    if (err) {
        FLOG_ERROR << "Error during clientlib init" << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(err));
        emit errorOccurred(err);
    }
    initServerConnectionHandler();
    capture_ = new TS3DeviceHandler(0, this);
    playback_ = new TS3DeviceHandler(1, this);
    AudioDeviceInfo* captureDefault = capture_->getSystemDefaultDevice();
    AudioDeviceInfo* playbackDefault = playback_->getSystemDefaultDevice();
    // Selected but not opened, so a choice exists before the interface asks for one. Where the
    // system names no default, no selection is made here.
    if (captureDefault)
        capture_->selectDevice(captureDefault);
    if (playbackDefault)
        playback_->selectDevice(playbackDefault);
}

void TS3Client::initServerConnectionHandler()
{
    try {
        // A failure throws past the assignment, so handlerId_ keeps the value it had; the error is
        // reported and construction goes on.
        handlerId_ = ts3::spawnServerConnectionHandler();
    } catch (const ts3::tserror& e) {
        FLOG_ERROR << "Error spawning server connection handler" << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(e.code()));
        emit errorOccurred(e.code());
    }
}

void TS3Client::destroyServerConnection()
{
    if (const unsigned int err = ts3client_destroyServerConnectionHandler(handlerId_)) {
        FLOG_ERROR << "Error destroying connection handler" << flog::make_field("obj", *this)
                   << flog::make_field("error", errorText(err));
        emit errorOccurred(err);
    }
}

// True means that the attempt was started, not that it connected: the outcome arrives later
// through state changes and errorOccurred. A failure to start returns false and leaves the state
// untouched.
bool TS3Client::startServerConnection(
    const QString& host, quint16 port, const QString& nickname, const QString& serverPassword)
{
    try {
        // Every attempt is a new voice client to the server.
        const QString identity = ts3::createIdentity();
        ts3::startConnection(handlerId_, identity, host, port, nickname, QString(), QString(), serverPassword);
    } catch (const ts3::tserror& e) {
        const QString message = ts3::errorMessage(e.code());
        FLOG_ERROR << "connectToServer failed" << flog::make_field("obj", *this) << flog::make_field("error", message)
                   << flog::make_field("ts3msg", message);
        emit errorOccurred(e.code());
        return false;
    }
    // Set by hand, so that the state is already Connecting when this call returns and not only
    // after the library's first report. If the library then reports Connecting too, it equals the
    // stored state and emits no second stateChanged.
    onTs3ClientLibStateChanged(ELibTS3ConnectionState::Connecting);
    return true;
}

bool TS3Client::stopServerConnection()
{
    // Devices are closed before the farewell is sent, and this happens even if stopping then
    // fails. A handler with an empty cache is passed over.
    for (TS3DeviceHandler* handler : { capture_, playback_ })
        if (handler && !handler->cacheEmpty())
            handler->closeSelectedDevice(handlerId_);
    try {
        ts3::stopConnection(handlerId_, QStringLiteral("leaving"));
    } catch (const ts3::tserror& e) {
        FLOG_ERROR << ts3::errorMessage(e.code()) << flog::make_field("obj", *this)
                   << flog::make_field("error", ts3::errorMessage(e.code()));
        emit errorOccurred(e.code());
        return false;
    }
    // The state is not changed here, unlike at the start of a connection; it moves when the
    // library reports the end.
    return true;
}

bool TS3Client::setTestMode(bool enabled)
{
    if (const unsigned int err = ts3client_setLocalTestMode(handlerId_, enabled ? 1 : 0)) {
        FLOG_ERROR << "Error switching local test mode" << flog::make_field("obj", *this)
                   << flog::make_field("enabled", enabled) << flog::make_field("error", errorText(err));
        emit errorOccurred(err);
        return false;
    }
    return true;
}

void TS3Client::onTs3ClientLibStateChanged(ELibTS3ConnectionState state)
{
    if (state == state_)
        return;
    FLOG_DEBUG << "ts3 connection state changed" << flog::make_field("obj", *this) << flog::make_field("state", state);
    // Stored before the signal, as stateChanged carries no value and listeners must read it back.
    state_ = state;
    emit stateChanged();
    // A mute list that came in earlier was merely stored, because updateMutedUsers returns at once
    // in any other state. This call puts it into effect.
    if (state_ == ELibTS3ConnectionState::Established)
        updateMutedUsers();
}

void TS3Client::updateInputActive()
{
    if (state_ != ELibTS3ConnectionState::Established)
        return;
    // The microphone is live only with push-to-talk active and no mute: true and muted gives
    // false, true and unmuted gives true. Changes made before Established are not lost, since the
    // state change calls this method again.
    const bool active = pushToTalkActive_ && !micMute_;
    try {
        ts3::setInputActive(handlerId_, active);
    } catch (const ts3::tserror& e) {
        FLOG_ERROR << "clientInputActivated failed" << flog::make_field("obj", *this)
                   << flog::make_field("pushToTalkActive", pushToTalkActive_) << flog::make_field("micMute", micMute_)
                   << flog::make_field("ts3op", ts3::errorMessage(e.code())) << flog::make_field("errorCode", e.code());
        // A microphone that stays live while the interface shows it off must
        // be visible there, not only in the log.
        if (!active)
            emit errorOccurred(e.code());
    }
}

void TS3Client::userMuteList(const QSet<QString>& muteList)
{
    if (muteList == muteList_)
        return;
    FLOG_DEBUG << "received new mute list" << flog::make_field("obj", *this)
               << flog::make_field("muteListSize", muteList.size());
    // Stored even without a connection; the call below then does nothing, and the list is applied
    // once the state is Established.
    muteList_ = muteList;
    updateMutedUsers();
}

void TS3Client::updateMutedUsers()
{
    if (state_ != ELibTS3ConnectionState::Established)
        return;
    QMap<QString, quint16> clients;
    if (const unsigned int err = ts3::getClientList(handlerId_, clients)) {
        // Can occur when the connection has ended but its state change is still waiting to be
        // handled, so it is not worth a warning.
        if (err != ts3::errorNotConnected)
            FLOG_WARNING << "update muted users failed on ts3client::getClients" << flog::make_field("obj", *this)
                         << flog::make_field("error", errorText(err));
        return;
    }
    FLOG_DEBUG << "update muted users" << flog::make_field("obj", *this)
               << flog::make_field("muteListSize", muteList_.size())
               << flog::make_field("ts3UserListSize", clients.size());
    QVector<quint16> mute;
    QVector<quint16> unmute;
    // Each listed client lands in exactly one of the two groups, so dropping a name from the mute
    // list is enough to have it unmuted. With clients a = 3 and b = 5 and the mute list { b },
    // mute becomes { 5 } and unmute { 3 }.
    for (auto it = clients.cbegin(); it != clients.cend(); ++it)
        (muteList_.contains(it.key()) ? mute : unmute).append(it.value());

    quint16 own = 0;
    if (const unsigned int err = ts3::myid(handlerId_, own, false)) {
        FLOG_WARNING << "failed to fetch own client id.. cannot determine self mute" << flog::make_field("obj", *this)
                     << flog::make_field("error", errorText(err));
    } else {
        // The own nickname on the mute list means the own microphone: a change here emits
        // micMuteChanged, which runs updateInputActive. If the own id cannot be fetched, the last
        // mute state is kept.
        setMicMute(mute.contains(own));
    }
    if (!mute.isEmpty())
        ts3::muteClients(handlerId_, mute, true);
    if (!unmute.isEmpty())
        ts3::unmuteClients(handlerId_, unmute, true);
}

void TS3Client::setPushToTalkActive(bool active)
{
    if (active == pushToTalkActive_)
        return;
    // Set before the signal, because updateInputActive takes no argument and reads the member.
    pushToTalkActive_ = active;
    emit pushToTalkActiveChanged();
}

void TS3Client::setMicMute(bool micMuted)
{
    if (micMuted == micMute_)
        return;
    // The early return above matters here: updateMutedUsers calls this on client moves too, and
    // without it the library's input would be set anew each time.
    micMute_ = micMuted;
    emit micMuteChanged();
}

void TS3Client::registerType()
{
    qmlRegisterUncreatableType<TS3Client>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "TS3Client", QString::fromLatin1(qml_reason::providedByCppSide));
}

std::ostream& operator<<(std::ostream& os, const TS3Client&)
{
    return os << "TS3Client";
}

std::ostream& operator<<(std::ostream& os, const TS3Client* client)
{
    // Lets a log field take the pointer itself: null prints a marker instead of being
    // dereferenced, and a valid pointer prints the name, not an address.
    return client ? os << *client : os << "TS3Client[nullptr]";
}
