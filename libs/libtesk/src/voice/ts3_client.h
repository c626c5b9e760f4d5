#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <ostream>
#include <stdexcept>

namespace ts3 {

// A failed call of the voice SDK: the step that failed and the library's code.
class tserror : public std::runtime_error {
public:
    tserror(const std::string& step, unsigned int code)
        : std::runtime_error(step)
        , code_(code)
    {
    }
    unsigned int code() const { return code_; }

private:
    unsigned int code_;
};

QString errorMessage(unsigned int code);
uint64_t spawnServerConnectionHandler();

} // namespace ts3

// The one process-wide wrapper of the voice SDK client library. Lives on the
// main thread. A failed library start is logged and reported with
// errorOccurred; the wrapper stays usable so the client can run without voice.
class TS3Client : public QObject {
    Q_OBJECT

public:
    explicit TS3Client(QObject* parent = nullptr);
    ~TS3Client() override;

    static TS3Client* instance() { return instance_; }
    static void registerType();
    static QString errorText(unsigned int code);

    uint64_t connectionHandlerId() const { return handlerId_; }
    QSet<QString> muteList() const { return muteList_; }
    bool pushToTalkActive() const { return pushToTalkActive_; }

public slots:
    void userMuteList(QSet<QString> muteList);
    void setPushToTalkActive(bool active);

signals:
    void errorOccurred(uint code);
    void talkStatusChanged(QString name, bool isTalking);
    void pushToTalkActiveChanged();

private:
    void initTS();
    void initServerConnectionHandler();
    void destroyServerConnection();

    static TS3Client* instance_;
    uint64_t handlerId_ = 0;
    bool pushToTalkActive_ = true;
    QSet<QString> muteList_;
};

std::ostream& operator<<(std::ostream& os, const TS3Client& client);
