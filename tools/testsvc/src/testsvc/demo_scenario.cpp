#include "testsvc/demo_scenario.h"

#include "testsvc/event_worker.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace testsvc {

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const char* const kGuests[][4] = {
    { "demo-carla", "Carla Guest", "CG", "Wels" },
    { "demo-dario", "Dario Guest", "DG", "Steyr" },
};

// A stream's address on the demo relay; without one, the port the demo world
// names, where the stream is announced inactive.
std::string relayUri(const std::string& streamId, int relayPort)
{
    return "https://127.0.0.1:" + std::to_string(relayPort > 0 ? relayPort : 4433) + "/" + streamId;
}

std::string cameraUri(const std::string& userId, int relayPort)
{
    return relayUri(userId + "-cam", relayPort);
}

// The guest who shares a screen now and then, and when: in each cycle of the
// bot's moves, the share runs from kShareFrom to the cycle's end (24 s off,
// then 30 s on at the default 3 s a move), so a fresh client first meets the
// room without a share and a newcomer soon sees one.
constexpr const char* kSharerId = "demo-dario";
constexpr int kShareCycle = 18;
constexpr int kShareFrom = 8;

Participant guest(const std::string& id, const std::string& name, const std::string& initials, const std::string& city,
    int relayPort = 0)
{
    Participant p;
    p.userId = id;
    p.displayName = name;
    p.initials = initials;
    p.city = city;
    p.fake = true;
    p.rooms = { DemoScenario::kRoomId };
    p.streams = { { id + "-cam", clientService::VIDEO_FACE, cameraUri(id, relayPort), relayPort > 0, false } };
    return p;
}

const char* const kBotLines[] = {
    "Hello everyone, just dropping in.",
    "Can you all hear me? Never mind, I'm only text.",
    "Back in a moment.",
};

} // namespace

DemoScenario::DemoScenario(ServiceState& state, int stepMs, QObject* parent)
    : QObject(parent)
    , state_(state)
    , timer_(new QTimer(this))
{
    timer_->setInterval(stepMs);
    connect(timer_, &QTimer::timeout, this, &DemoScenario::step);
}

DemoScenario::~DemoScenario()
{
    // Waits for a join being reported right now, so none reaches a scenario
    // that is gone.
    state_.setJoinObserver({});
}

QStringList DemoScenario::guestCameraIds()
{
    QStringList ids;
    for (const auto& g : kGuests)
        ids << QString::fromLatin1(g[0]) + QStringLiteral("-cam");
    return ids;
}

QString DemoScenario::guestScreenId()
{
    return QString::fromLatin1(kSharerId) + QStringLiteral("-screen");
}

void DemoScenario::start()
{
    // Without a relay, an active video stream would have every client
    // reconnecting to nothing. With the relay the demo runs, the guests'
    // cameras go live, and a participant with a token is granted its camera
    // there: the upstream it sends and, like everyone's camera, a downstream
    // that the own tile shows, so the picture it sees has been through the
    // relay. A screen upstream is granted there too, so the share button can
    // be tried. Voice needs no relay: the client's voice library stand-in
    // accepts the demo's voice server (scripts/run) and lets the guests talk.
    for (const std::string id : { "alice", "bob" }) {
        state_.updateParticipant(id, [this, &id](Participant& p) {
            bool granted = false;
            for (StreamSpec& s : p.streams) {
                if (s.type == clientService::AUDIO)
                    continue;
                s.active = false;
                if (relayPort_ > 0 && s.type == clientService::VIDEO_FACE && s.upstream) {
                    s.uri = cameraUri(id, relayPort_);
                    s.active = granted = true;
                }
            }
            if (granted) {
                p.streams.push_back({ id + "-cam", clientService::VIDEO_FACE, cameraUri(id, relayPort_), true, false });
                p.streams.push_back(
                    { "screen", clientService::VIDEO_SCREEN, relayUri(id + "-screen", relayPort_), true, true });
            }
        });
    }
    for (const auto& g : kGuests)
        state_.addParticipant(guest(g[0], g[1], g[2], g[3], relayPort_));
    state_.setJoinObserver([this](const std::string& roomId, const std::string& userId) {
        if (roomId == kRoomId)
            QMetaObject::invokeMethod(
                this, [this, userId] { greet(userId); }, Qt::QueuedConnection);
    });
    step(); // the bot is there from the start, so a fresh client sees it at once
    timer_->start();
}

void DemoScenario::addCrowd(int count)
{
    static const char* const kCities[] = { "Wels", "Steyr", "Graz", "Linz", "Krems", "Villach", "Bregenz" };
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i + 1);
        Participant p = guest(std::string("crowd-") + number, std::string("Guest ") + number,
            "G" + std::string(1, 'A' + i % 26), kCities[i % (sizeof kCities / sizeof *kCities)]);
        p.streams.front().active = false;
        state_.addParticipant(p);
    }
}

void DemoScenario::startChatter(int intervalMs)
{
    if (!chatter_) {
        chatter_ = new QTimer(this);
        connect(chatter_, &QTimer::timeout, this, [this] {
            postChat("demo-dario", "Chatter line " + std::to_string(++chatLines_) + ", nothing to read here.");
        });
    }
    chatter_->start(intervalMs);
}

void DemoScenario::armChatFlood(int count, int perSecond, int delayMs, int textBytes)
{
    floodCount_ = count;
    floodRate_ = std::max(1, perSecond);
    floodDelayMs_ = std::max(0, delayMs);
    floodTextBytes_ = std::max(0, textBytes);
}

void DemoScenario::setChatFloodReceivers(int count, int bytes)
{
    floodReceivers_ = std::max(0, count);
    floodReceiverBytes_ = std::max(0, bytes);
}

void DemoScenario::armHostile(int count, int relayPort, int delayMs)
{
    hostileCount_ = std::max(0, count);
    hostileRelayPort_ = relayPort;
    hostileDelayMs_ = std::max(0, delayMs);
}

void DemoScenario::joinHostile()
{
    EventSink* sink = state_.eventSink();
    for (int i = 0; i < hostileCount_; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", i + 1);
        const std::string id = std::string("hostile-") + number;
        Participant p = guest(id, std::string("Hostile ") + number, "H" + std::string(1, 'A' + i % 26), "Nowhere");
        p.streams = { { id + "-cam", clientService::VIDEO_FACE, relayUri(id + "-cam", hostileRelayPort_), true, false },
            { id + "-screen", clientService::VIDEO_SCREEN, relayUri(id + "-screen", hostileRelayPort_), true, false } };
        state_.addParticipant(p);
        if (sink)
            sink->userUpdated(kRoomId, p);
    }
    emit hostileJoined(hostileCount_);
}

void DemoScenario::startFlood()
{
    flood_ = new QTimer(this);
    // Ticks far shorter than a line's time, each sending what the clock says
    // is due, so a loaded machine still sends at the asked pace.
    flood_->setTimerType(Qt::PreciseTimer);
    flood_->setInterval(std::clamp(500 / floodRate_, 1, 20));
    connect(flood_, &QTimer::timeout, this, &DemoScenario::floodTick);
    floodClock_.start();
    flood_->start();
    emit chatFloodStarted();
    floodTick();
}

void DemoScenario::floodTick()
{
    const qint64 due = std::min<qint64>(floodCount_, floodClock_.elapsed() * floodRate_ / 1000 + 1);
    static const std::string kFiller = " nothing to read here either.";
    while (floodSent_ < due) {
        ++floodSent_;
        std::string text = "Flood line " + std::to_string(floodSent_) + "," + kFiller;
        while (text.size() < static_cast<std::size_t>(floodTextBytes_))
            text += kFiller;
        if (floodTextBytes_ > 0)
            text.resize(static_cast<std::size_t>(floodTextBytes_));
        postChat("demo-dario", text, floodReceivers_, floodReceiverBytes_);
    }
    if (floodSent_ < floodCount_)
        return;
    flood_->stop();
    if (!floodEndGuest_.empty()) {
        Participant p = guest(floodEndGuest_, "Flood End", "FE", "Online");
        p.streams.clear();
        state_.addParticipant(p);
        if (EventSink* sink = state_.eventSink())
            sink->userUpdated(kRoomId, p);
    }
    emit chatFloodSent(floodSent_);
}

void DemoScenario::step()
{
    EventSink* sink = state_.eventSink();
    if (relayPort_ > 0)
        shareScreen(moves_ % kShareCycle >= kShareFrom);
    // join, talk, stay, leave: one move per tick.
    switch (moves_++ % 4) {
    case 0: {
        const Participant bot = guest(kBotId, "Demo Bot", "DB", "Online");
        state_.addParticipant(bot);
        botPresent_ = true;
        if (sink)
            sink->userUpdated(kRoomId, bot);
        break;
    }
    case 1:
        if (botPresent_)
            postChat(kBotId, kBotLines[(moves_ / 4) % (sizeof kBotLines / sizeof *kBotLines)]);
        break;
    case 2:
        break;
    case 3:
        state_.removeParticipant(kBotId);
        botPresent_ = false;
        if (sink)
            sink->userLeft(kRoomId, kBotId);
        break;
    }
}

void DemoScenario::shareScreen(bool on)
{
    const auto sharer = state_.participant(kSharerId);
    if (!sharer)
        return;
    const std::string streamId = guestScreenId().toStdString();
    const bool sharing = std::any_of(sharer->streams.begin(), sharer->streams.end(),
        [&streamId](const StreamSpec& s) { return s.id == streamId && s.active; });
    if (sharing == on)
        return;
    state_.updateParticipant(kSharerId, [&](Participant& p) {
        p.streams.erase(std::remove_if(p.streams.begin(), p.streams.end(),
                            [&streamId](const StreamSpec& s) { return s.id == streamId; }),
            p.streams.end());
        if (on)
            p.streams.push_back({ streamId, clientService::VIDEO_SCREEN, relayUri(streamId, relayPort_), true, false });
    });
    if (EventSink* sink = state_.eventSink()) {
        if (const auto p = state_.participant(kSharerId))
            sink->userUpdated(kRoomId, *p);
    }
    emit screenShared(on);
}

void DemoScenario::greet(const std::string& userId)
{
    // Once per participant: a client that reconnects logs in again.
    const auto who = state_.participant(userId);
    if (!who || who->fake || !greeted_.insert(userId).second)
        return;
    postChat(kGreeterId, "Welcome to the demo room, " + who->displayName + "!");
    emit greeted(QString::fromStdString(userId));
    if (floodCount_ > 0 && !floodArmed_) {
        floodArmed_ = true;
        QTimer::singleShot(floodDelayMs_, this, &DemoScenario::startFlood);
    }
    if (hostileCount_ > 0 && !hostileArmed_) {
        hostileArmed_ = true;
        QTimer::singleShot(hostileDelayMs_, this, &DemoScenario::joinHostile);
    }
}

void DemoScenario::postChat(const std::string& senderId, const std::string& text, int receivers, int receiverBytes)
{
    EventSink* sink = state_.eventSink();
    if (!sink)
        return;
    common::ChatMessage msg;
    msg.set_id(state_.newId("msg"));
    msg.set_sender(senderId);
    msg.add_receiver(kRoomId);
    msg.set_time(nowMs());
    msg.set_text(text);
    std::string serialized = msg.SerializeAsString();
    addReceivers(serialized, receivers, receiverBytes);
    sink->chat(kRoomId, serialized);
}

} // namespace testsvc
