#pragma once

// A lively demo room for the testsvc program: a few participants already
// there, one of whom welcomes each participant who joins in the chat, and a
// bot that joins, writes a line into the chat and leaves again, over and over.
// Without a relay every announced media stream is inactive, so a client never
// tries to reach a relay that is not running; with one, the guests' cameras
// are live on it (a demo publisher sends them), and so is the camera of every
// participant with a token: an upstream to send it and a downstream of the
// same stream that shows it in the participant's own tile. Such a participant
// also gets a screen upstream there, and one guest shares a screen now and
// then (sent by a demo publisher too).

#include "testsvc/service_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <set>
#include <string>

class QTimer;

namespace testsvc {

class DemoScenario : public QObject {
    Q_OBJECT

public:
    // `state` must outlive the scenario; its world should hold "room-1".
    // `stepMs` is the time between two moves of the bot.
    explicit DemoScenario(ServiceState& state, int stepMs = 3000, QObject* parent = nullptr);
    ~DemoScenario() override;

    static constexpr const char* kRoomId = "room-1";
    static constexpr const char* kBotId = "demo-bot";
    static constexpr const char* kGreeterId = "demo-carla";

    // The port of a local relay that carries the guests' cameras, "<guest>-cam";
    // 0 (the default) announces no live video. Set before start().
    void setRelayPort(int port) { relayPort_ = port; }
    // The camera stream ids a publisher must send for the guests.
    static QStringList guestCameraIds();
    // The stream id of the screen a guest shares now and then (with a relay).
    static QString guestScreenId();

    void start();

    // Adds `count` guests to the room, there before anyone joins, so a
    // joining client gets them in its roster's one burst. Their cameras are
    // announced inactive: a crowd to list and lay out, not to decode.
    void addCrowd(int count);
    // One guest writes a numbered line into the chat every `intervalMs`, far
    // faster than the bot, to measure what a client keeps per message.
    void startChatter(int intervalMs);
    // `delayMs` after the first participant with a token has joined (and
    // been greeted), a guest writes `count` numbered lines at `perSecond`,
    // paced by the clock rather than by timer ticks: the flood a hostile
    // participant or a broken service sends. With `textBytes` each line is
    // filled with words to that many bytes of text (the event frame's limit
    // at most), so the flood also weighs. Call before start().
    void armChatFlood(int count, int perSecond, int delayMs = 0, int textBytes = 0);
    // Each line of the flood also names `count` receivers of `bytes` letters
    // each besides the room, as a broken service might: eight million empty
    // ones fill an event frame.
    void setChatFloodReceivers(int count, int bytes);
    // `delayMs` after the first participant with a token has joined, `count`
    // participants join at once, each with a camera and a screen live on the
    // relay at `relayPort`: what that relay sends them (a flood of the largest
    // pictures, say) is what hostile senders would. Call before start().
    void armHostile(int count, int relayPort, int delayMs = 0);
    // After the flood's last line a guest of this id joins, without a camera:
    // a client that shows the guest has read every line before it.
    void setChatFloodEndGuest(const std::string& userId) { floodEndGuest_ = userId; }

signals:
    // The greeter has welcomed this participant in the chat.
    void greeted(const QString& userId);
    // The sharing guest's screen went live (true) or ended.
    void screenShared(bool on);
    // The flood's first line went out, and its last.
    void chatFloodStarted();
    void chatFloodSent(int count);
    // The participants of armHostile() have joined.
    void hostileJoined(int count);

private slots:
    void step();

private:
    void greet(const std::string& userId);
    void shareScreen(bool on);
    void postChat(const std::string& senderId, const std::string& text, int receivers = 0, int receiverBytes = 0);
    void startFlood();
    void floodTick();
    void joinHostile();

    ServiceState& state_;
    QTimer* timer_;
    QTimer* chatter_ = nullptr;
    int chatLines_ = 0;
    QTimer* flood_ = nullptr;
    QElapsedTimer floodClock_;
    int floodCount_ = 0;
    int floodRate_ = 0;
    int floodDelayMs_ = 0;
    int floodTextBytes_ = 0;
    int floodReceivers_ = 0;
    int floodReceiverBytes_ = 0;
    std::string floodEndGuest_;
    bool floodArmed_ = false;
    int hostileCount_ = 0;
    int hostileRelayPort_ = 0;
    int hostileDelayMs_ = 0;
    bool hostileArmed_ = false;
    int floodSent_ = 0;
    int moves_ = 0;
    bool botPresent_ = false;
    int relayPort_ = 0;
    std::set<std::string> greeted_;
};

} // namespace testsvc
