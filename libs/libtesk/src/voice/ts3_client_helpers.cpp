/*
 * Puts the C interface of the voice SDK behind calls on Qt types: strings go in as UTF-8, and what
 * the library allocates is copied and then freed. Failures are reported in two ways. Steps that
 * set up, stop or change a connection throw tserror, while queries and mute requests return the
 * library's code, with 0 for success. To connect, a handler id from spawnServerConnectionHandler
 * and an identity go to startConnection, and the same id then serves the other calls. No state is
 * kept here between calls.
 */
#include "voice/ts3_client_helpers.h"

#include "flog/flog.h"
#include "voice_sdk.h"

#include <algorithm>
#include <cstring>

namespace ts3 {

namespace {

// Shared body of muteClients and unmuteClients. An empty list counts as success without a library
// call, and a lost connection is returned to the caller but not logged, even with log set.
unsigned int requestForClients(bool mute, uint64_t handler, const QVector<quint16>& ids, bool log)
{
    if (ids.isEmpty())
        return 0;
    // The library reads up to the terminating 0.
    QVector<uint16_t> list(ids.begin(), ids.end());
    list.append(0);
    const unsigned int err = mute ? ts3client_requestMuteClients(handler, list.constData(), "muteClients")
                                  : ts3client_requestUnmuteClients(handler, list.constData(), "unmuteClients");
    if (err && err != errorNotConnected && log)
        FLOG_ERROR << (mute ? "ts3client_requestMuteClients failed" : "ts3client_requestUnmuteClients failed")
                   << flog::make_field("error", errorMessage(err));
    return err;
}

} // namespace

QString takeText(char* text)
{
    if (!text)
        return QString();
    // fromUtf8 makes its own copy, so the library's buffer can be released before returning.
    const QString copy = QString::fromUtf8(text);
    ts3client_freeMemory(text);
    return copy;
}

uint64_t spawnServerConnectionHandler()
{
    uint64_t id = 0;
    if (const unsigned int err = ts3client_spawnNewServerConnectionHandler(0, &id))
        throw tserror("createServerConnectionHandler", err);
    return id;
}

QString createIdentity()
{
    char* identity = nullptr;
    if (const unsigned int err = ts3client_createIdentity(&identity))
        throw tserror("createIdentity failed", err);
    return takeText(identity);
}

void startConnection(uint64_t handler, const QString& identity, const QString& host, quint16 port,
    const QString& nickname, const QString& defaultChannel, const QString& channelPassword,
    const QString& serverPassword)
{
    // Kept in a named variable because channels stores a pointer into it. The other toUtf8
    // temporaries live until the call's full expression ends, which is long enough for them.
    const QByteArray channel = defaultChannel.toUtf8();
    const char* channels[] = { channel.constData(), "" };
    const unsigned int err = ts3client_startConnection(handler, identity.toUtf8().constData(),
        host.toUtf8().constData(), port, nickname.toUtf8().constData(), channel.isEmpty() ? nullptr : channels,
        channelPassword.toUtf8().constData(), serverPassword.toUtf8().constData());
    if (err)
        throw tserror("connectToServer failed", err);
}

void stopConnection(uint64_t handler, const QString& quitMessage)
{
    if (const unsigned int err = ts3client_stopConnection(handler, quitMessage.toUtf8().constData()))
        throw tserror("stopConnection failed", err);
}

void setInputActive(uint64_t handler, bool active)
{
    // The flag is inverted: active is sent as 0, inactive as 1. The flush that follows is what
    // passes the change on, so the two calls belong together.
    if (const unsigned int err = ts3client_setClientSelfVariableAsInt(handler, 10, active ? 0 : 1))
        throw tserror("setClientSelfVariableAsInt failed", err);
    flushSelfUpdates(handler);
}

void flushSelfUpdates(uint64_t handler)
{
    const unsigned int err = ts3client_flushClientSelfUpdates(handler, nullptr);
    // Having nothing to send is not a failure, so a flush without a pending change does not throw.
    if (err && err != errorOkNoUpdate)
        throw tserror("flushClientSelfUpdate failed", err);
}

// Writes nickname only on success and cuts it to nicknameLength. An unknown client or a lost
// connection is returned without a log record; other codes are logged as well.
unsigned int getClientNick(QString& nickname, uint64_t handler, quint16 clientId)
{
    char* text = nullptr;
    const unsigned int err = ts3client_getClientVariableAsString(handler, clientId, 1, &text);
    if (err) {
        if (err != errorInvalidClient && err != errorNotConnected)
            FLOG_ERROR << "ts3client_getClientVariableAsString failed"
                       << flog::make_field("variable", "CLIENT_NICKNAME") << flog::make_field("clientId", clientId)
                       << flog::make_field("error", errorMessage(err));
        return err;
    }
    nickname = takeText(text).left(nicknameLength);
    return 0;
}

// Adds to clients without clearing it first. If two clients share a nickname, the later id
// replaces the earlier one.
unsigned int getClientList(uint64_t handler, QMap<QString, quint16>& clients)
{
    uint16_t* ids = nullptr;
    if (const unsigned int err = ts3client_getClientList(handler, &ids))
        return err;
    // The id array ends with a 0. A client whose nickname can't be read is left out, and the call
    // still returns 0.
    for (const uint16_t* id = ids; id && *id; ++id) {
        QString nick;
        if (getClientNick(nick, handler, *id) == 0)
            clients.insert(nick, *id);
    }
    ts3client_freeMemory(ids);
    return 0;
}

// Leaves id untouched on failure, so the caller must check the result before using it.
unsigned int myid(uint64_t handler, quint16& id, bool log)
{
    uint16_t own = 0;
    const unsigned int err = ts3client_getClientID(handler, &own);
    if (err) {
        if (err != errorNotConnected && log)
            FLOG_ERROR << "ts3client_getClientID failed" << flog::make_field("error", errorMessage(err));
        return err;
    }
    id = own;
    return 0;
}

unsigned int muteClients(uint64_t handler, const QVector<quint16>& ids, bool log)
{
    return requestForClients(true, handler, ids, log);
}

unsigned int unmuteClients(uint64_t handler, const QVector<quint16>& ids, bool log)
{
    return requestForClients(false, handler, ids, log);
}

QString errorMessage(unsigned int code)
{
    char* text = nullptr;
    // The lookup itself can fail, so an unknown code still gives a printable text with its number.
    if (ts3client_getErrorMessage(code, &text) != 0 || !text)
        return QStringLiteral("invalid error code %1").arg(code);
    return takeText(text);
}

void copyPassword(const char* password, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    // One byte is reserved for the terminator: with size 4, a six-byte password gives n = 3 and
    // the zero goes to buffer[3]. A null password gives n = 0 and so an empty string.
    const size_t n = password ? std::min(std::strlen(password), static_cast<size_t>(size - 1)) : 0;
    if (n)
        std::memcpy(buffer, password, n);
    buffer[n] = '\0';
}

} // namespace ts3
