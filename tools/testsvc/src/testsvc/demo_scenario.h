#pragma once

// A lively demo room for the testsvc program: a few participants already
// there, and a bot that joins, writes a line into the chat and leaves again,
// over and over. Without a relay every announced media stream is inactive, so
// a client never tries to reach a relay that is not running; with one, the
// guests' cameras are live on it (a demo publisher sends them).

#include "testsvc/service_state.h"

#include <QObject>
#include <QStringList>

#include <string>

class QTimer;

namespace testsvc {

class DemoScenario : public QObject {
    Q_OBJECT

public:
    // `state` must outlive the scenario; its world should hold "room-1".
    // `stepMs` is the time between two moves of the bot.
    explicit DemoScenario(ServiceState& state, int stepMs = 3000, QObject* parent = nullptr);

    static constexpr const char* kRoomId = "room-1";
    static constexpr const char* kBotId = "demo-bot";

    // The port of a local relay that carries the guests' cameras, "<guest>-cam";
    // 0 (the default) announces no live video. Set before start().
    void setRelayPort(int port) { relayPort_ = port; }
    // The camera stream ids a publisher must send for the guests.
    static QStringList guestCameraIds();

    void start();

private slots:
    void step();

private:
    void postChat(const std::string& text);

    ServiceState& state_;
    QTimer* timer_;
    int moves_ = 0;
    bool botPresent_ = false;
    int relayPort_ = 0;
};

} // namespace testsvc
