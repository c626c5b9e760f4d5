#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>
#include <stdexcept>
#include <string>

// Single calls of the voice SDK client library. The throwing ones report a
// failed step to the wrapper's operations, which log it and turn it into a
// signal; nothing here throws out of the wrapper. Safe on any thread.
namespace ts3 {

// A failed call of the voice SDK: the step that failed and the library's code.
class tserror : public std::runtime_error {
public:
    tserror(const std::string& step, unsigned int code)
        : std::runtime_error(step)
        , code_(static_cast<int>(code))
    {
    }
    int code() const { return code_; }

private:
    int code_;
};

// The library's codes the wrapper treats apart.
constexpr unsigned int errorOkNoUpdate = 3;
constexpr unsigned int errorInvalidClient = 512;
constexpr unsigned int errorNotConnected = 1794;
// Nicknames are participant ids, which the library keeps at this length.
constexpr int nicknameLength = 36;

// A text the library handed out, copied and released.
QString takeText(char* text);

uint64_t spawnServerConnectionHandler();
QString createIdentity();
void startConnection(uint64_t handler, const QString& identity, const QString& host, quint16 port,
    const QString& nickname, const QString& defaultChannel, const QString& channelPassword,
    const QString& serverPassword);
void stopConnection(uint64_t handler, const QString& quitMessage);
void setInputActive(uint64_t handler, bool active);
void flushSelfUpdates(uint64_t handler);
unsigned int getClientNick(QString& nickname, uint64_t handler, quint16 clientId);
unsigned int getClientList(uint64_t handler, QMap<QString, quint16>& clients);
unsigned int myid(uint64_t handler, quint16& id, bool log);
unsigned int muteClients(uint64_t handler, const QVector<quint16>& ids, bool log);
unsigned int unmuteClients(uint64_t handler, const QVector<quint16>& ids, bool log);
QString errorMessage(unsigned int code);
// The password callback's copy: at most size - 1 bytes and a terminating
// zero; a buffer of size 0 is left alone.
void copyPassword(const char* password, char* buffer, int size);

} // namespace ts3
