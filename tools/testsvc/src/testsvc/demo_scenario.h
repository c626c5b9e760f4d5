#pragma once

// A lively demo room for the testsvc program: a few participants already
// there, and a bot that joins, writes a line into the chat and leaves again,
// over and over. Every announced media stream is inactive, so a client never
// tries to reach a media relay that is not running.

#include "testsvc/service_state.h"

#include <QObject>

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

    void start();

private slots:
    void step();

private:
    void postChat(const std::string& text);

    ServiceState& state_;
    QTimer* timer_;
    int moves_ = 0;
    bool botPresent_ = false;
};

} // namespace testsvc
