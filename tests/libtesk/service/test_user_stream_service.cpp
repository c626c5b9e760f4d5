// The participant event stream against the event server of our test meeting
// service, over real TLS, with shortened intervals: login, roster, pings,
// silence, reconnection, refusals, broken frames, certificates and shutdown.

#include "../support/log_capture.h"
#include "service/event_mapping.h"
#include "service/grpc_helpers.h"
#include "service/service_handler.h"
#include "service/user_stream_service.h"
#include "service_test_support.h"
#include "testsvc/event_worker.h"
#include "types/meta_types.h"
#include "types/shown_text.h"
#include "utils/constants.h"
#include "utils/identifiers.h"
#include "wire/protobuf_log.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <QSemaphore>
#include <QSslSocket>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

ServiceTimings fast()
{
    ServiceTimings t;
    t.streamFirstConnect = 10ms;
    t.streamReconnect = 200ms;
    t.streamPing = 100ms;
    t.streamWatchdog = 600ms;
    t.callTimeout = 1000ms;
    t.closeDeadline = 500ms;
    return t;
}

// The service's signals, in arrival order, on the main thread.
class Observer : public QObject {
    Q_OBJECT
public:
    QStringList events;
    QList<UserInfo> infos;
    QList<QList<MediaStreamInfo>> streams;
    QList<ChatMsgInfo> chats;
    QList<ServiceError::Code> errors;

    void watch(UserStreamService* s)
    {
        connect(s, &UserStreamService::statusChanged, this, [this](bool c) { events << QString("status:%1").arg(c); });
        connect(s, &UserStreamService::serviceError, this, [this](ServiceError::Code c) {
            errors << c;
            events << QString("error:%1").arg(int(c));
        });
        connect(s, &UserStreamService::userUpdate, this, [this](QString id, UserInfo info, QList<MediaStreamInfo> st) {
            events << "update:" + id;
            infos << info;
            streams << st;
        });
        connect(s, &UserStreamService::userLeft, this, [this](QString id) { events << "left:" + id; });
        connect(s, &UserStreamService::newChatMsgs, this, [this](QList<ChatMsgInfo> ms) {
            QStringList texts;
            for (const ChatMsgInfo& m : ms)
                texts << m.text;
            events << "chat:" + texts.join('+');
            chats << ms;
        });
    }
    int count(const QString& e) const { return events.count(e); }
};

QByteArray frame(const clientService::TCPServerEvent& ev)
{
    return testsvc::frameEvent(ev);
}

testsvc::Participant someone(const char* id)
{
    testsvc::Participant p;
    p.userId = id;
    return p;
}

clientService::TCPServerEvent status(int code)
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(static_cast<common::ReplyStatusCode>(code));
    return ev;
}

// A chat message whose id and text are `text`.
QByteArray chatFrame(const std::string& text)
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(common::OK);
    ev.mutable_chatmessage()->set_id(text);
    ev.mutable_chatmessage()->set_sender("demo-carla");
    ev.mutable_chatmessage()->set_text(text);
    return frame(ev);
}

// A chat message whose text (field 4, the one byte "Q") is the byte 0xff,
// which is not UTF-8: the whole event fails to parse, and its frame's length
// is still right.
QByteArray chatFrameNotUtf8()
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(common::OK);
    ev.mutable_chatmessage()->set_id("bad");
    ev.mutable_chatmessage()->set_sender("demo-carla");
    ev.mutable_chatmessage()->set_text("Q");
    QByteArray bytes = frame(ev);
    const QByteArray text("\x22\x01Q", 3);
    Q_ASSERT(bytes.count(text) == 1);
    return bytes.replace(text, QByteArray("\x22\x01\xff", 3));
}

// A chat message naming one receiver more than the chat keeps, the last of
// which is the byte 0xff: read without building it, the frame must still
// fail as protobuf fails it.
QByteArray chatFramePassedOverReceiverNotUtf8()
{
    clientService::TCPServerEvent ev;
    ev.mutable_replyinfo()->set_statuscode(common::OK);
    ev.mutable_chatmessage()->set_id("bad-receiver");
    ev.mutable_chatmessage()->set_sender("demo-carla");
    ev.mutable_chatmessage()->set_text("to many");
    for (int i = 0; i < kMaxChatReceivers; ++i)
        ev.mutable_chatmessage()->add_receiver("r" + std::to_string(i));
    ev.mutable_chatmessage()->add_receiver("Q");
    QByteArray bytes = frame(ev);
    const QByteArray receiver("\x12\x01Q", 3);
    Q_ASSERT(bytes.count(receiver) == 1);
    return bytes.replace(receiver, QByteArray("\x12\x01\xff", 3));
}

QStringList emptyOnes(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString();
    return out;
}

// Protobuf's own reports, routed into the log.
int protobufRecords()
{
    int n = 0;
    for (const auto& r : LogCapture::instance().records())
        n += r.field("source") == QLatin1String("protobuf") ? 1 : 0;
    return n;
}

} // namespace

class TestUserStreamService : public QObject {
    Q_OBJECT

    std::unique_ptr<testsvc::TestService> service;
    std::unique_ptr<ServiceHandler> handler;
    std::unique_ptr<Observer> observer;
    ShutdownReason endReason = ShutdownReason::Quitting;

    void serve(const std::string& cert = "server", testsvc::EventServerOptions events = {})
    {
        service = std::make_unique<testsvc::TestService>(cert, events);
        service->addDemoWorld();
    }

    UserStreamService* start(const QByteArray& token = "alice-token", const QString& room = "room-1",
        const QString& peer = "*.svc.test", ServiceTimings timings = fast())
    {
        auto channel = clientChannel(service->grpcTarget());
        observer = std::make_unique<Observer>();
        handler = std::make_unique<ServiceHandler>(
            "userService",
            [=] {
                auto* s = new UserStreamService(channel, peer, token, room, timings);
                observer->watch(s);
                return s;
            },
            [this](QObject* o) { emit static_cast<UserStreamService*>(o)->shutdownSignal(endReason); });
        handler->setValid(true);
        return static_cast<UserStreamService*>(handler->service());
    }

    std::vector<testsvc::ConnectionRecord> conns() { return service->events().connections(); }

    // Every connection that got past TLS began with the login frame.
    bool everyConnectionLoggedInFirst()
    {
        for (const auto& c : conns()) {
            if (c.orderViolation || (!c.frames.empty() && c.frames.front().kind != "auth"))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        // Protobuf's own reports reach the log capture, where a test can
        // count them.
        utils::installProtobufLogHandler();
        registerSharedMetaTypes();
        qRegisterMetaType<ServiceError::Code>("ServiceError::Code");
    }

    void init()
    {
        LogCapture::instance().clear();
        endReason = ShutdownReason::Quitting;
    }

    void cleanup()
    {
        if (handler) {
            handler->setValid(false);
            QTRY_VERIFY_WITH_TIMEOUT(!handler->isRunning(), 5000);
        }
        handler.reset();
        observer.reset();
        service.reset();
    }

    // Login first, then welcome and roster: connected, no error, updates.
    void loginAndRoster()
    {
        serve();
        start();
        QTRY_VERIFY(observer->count("update:alice") == 1);
        QCOMPARE(observer->events.mid(0, 3), (QStringList { "status:1", "error:0", "update:alice" }));
        QVERIFY(observer->infos[0].self);

        const auto c = conns();
        QCOMPARE(c.size(), size_t(1));
        const auto& login = c[0].frames.front();
        QCOMPARE(login.kind, std::string("auth"));
        QVERIFY(login.hasToken);
        QCOMPARE(login.roomId, std::string("room-1"));
        QVERIFY(QString::fromStdString(login.requestId).startsWith(QString::fromStdString(utils::launchId()) + "/"));
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("received welcome msg from engine", &rec));
        QCOMPARE(rec.field("engine_version"), QStringLiteral("testsvc 1.0"));
        QCOMPARE(rec.field("request_id"), QString::fromStdString(login.requestId));

        // Someone joins later: an update, and no second "connected".
        auto channel = clientChannel(service->grpcTarget());
        callFakeUser(channel, "alice-token", "room-1", "alice", true, 1);
        QTRY_COMPARE(observer->infos.size(), 2);
        QVERIFY(observer->infos[1].fake);
        QVERIFY(observer->infos[1].vip);
        QVERIFY(!observer->infos[1].self);
        QCOMPARE(observer->count("status:1"), 1);
        QCOMPARE(observer->count("error:0"), 1);

        // Chat reaches every connection of the room, sender included.
        callChatSend(channel, "alice-token", "room-1", "alice", "hello room");
        QTRY_COMPARE(observer->chats.size(), 1);
        QCOMPARE(observer->count("chat:hello room"), 1);
        QCOMPARE(observer->chats[0].sender, QString("alice"));
        QCOMPARE(observer->chats[0].receivers, QStringList { "room-1" });
        QVERIFY(!observer->chats[0].id.isEmpty());
        QVERIFY(qAbs(observer->chats[0].timestamp.msecsTo(QDateTime::currentDateTime())) < 5000);
    }

    // Wire participant replies to our values.
    void participantMapping()
    {
        clientService::UserStreamReply r;
        r.set_userid("u");
        r.set_displayname("Ann");
        auto add = [&](const char* id, clientService::StreamType t, bool up) {
            auto& s = (*r.mutable_mediastreams())[id];
            s.set_type(t);
            s.set_upstream(up);
            s.set_active(true);
            s.set_uri(std::string("https://relay.svc.test:4433/") + id);
        };
        add("a", clientService::AUDIO, true);
        add("f", clientService::VIDEO_FACE, false);
        add("s", clientService::VIDEO_SCREEN, false);
        add("x", clientService::VIDEO_ACTION, false);
        add("n", clientService::NONE, false);
        add("q", static_cast<clientService::StreamType>(99), false);

        auto streams = eventmap::makeStreams(r);
        std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        QCOMPARE(streams.size(), 3);
        QCOMPARE(streams[0],
            MediaStreamInfo("a", QUrl("https://relay.svc.test:4433/a"), StreamType::Audio, StreamDir::Upstream, true));
        QCOMPARE(streams[1].type, StreamType::VideoFace);
        QCOMPARE(streams[1].dir, StreamDir::Downstream);
        QCOMPARE(streams[2].type, StreamType::VideoScreen);

        UserInfo info = eventmap::makeUserInfo(r);
        QCOMPARE(info.name, QString("Ann"));
        QCOMPARE(info.city, QString());
        QCOMPARE(info.initials, QString());
        QCOMPARE(info.subroomId, constants::nullId);
        QCOMPARE(info.state, 0);
        QVERIFY(!info.vip && !info.admin && !info.canPromote && !info.canScreenshare);

        (*r.mutable_metadata())["city"] = "Wien";
        (*r.mutable_metadata())["initials"] = "AN";
        r.set_subroomid("sr-1");
        r.mutable_permissions()->set_promote(true);
        r.mutable_permissions()->set_screen(true);
        for (int wire : { 7, 8, 42 }) {
            r.set_state(static_cast<clientService::UserState>(wire));
            info = eventmap::makeUserInfo(r);
            QCOMPARE(info.state, wire == 7 ? 7 : 8);
        }
        QCOMPARE(info.city, QString("Wien"));
        QCOMPARE(info.initials, QString("AN"));
        QCOMPARE(info.subroomId, QString("sr-1"));
        QVERIFY(info.canPromote && info.canScreenshare && !info.admin && !info.vip);
    }

    // Of the receivers a chat message names, which nothing shows, only the
    // first few that can be ids are kept, in their order: a frame may name
    // millions. Length counts in UTF-16 units, as the chat holds them.
    void chatReceiversAreBounded_data()
    {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<int>("emptyAfter"); // empty receivers named after those
        QTest::addColumn<QStringList>("kept");

        QStringList seventeen;
        for (int i = 0; i < 17; ++i)
            seventeen << QStringLiteral("participant-%1").arg(i);
        const QString longest(kMaxChatReceiverChars, QLatin1Char('x'));
        const QString tooLong(kMaxChatReceiverChars + 1, QLatin1Char('x'));
        const QString umlauts(kMaxChatReceiverChars, QChar(0x00e4)); // two bytes each in UTF-8
        const QString faces = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(kMaxChatReceiverChars / 2);

        QTest::newRow("the room") << QStringList { "room-1" } << 0 << QStringList { "room-1" };
        QTest::newRow("none") << QStringList {} << 0 << QStringList {};
        QTest::newRow("as many as kept") << QStringList(seventeen.mid(0, kMaxChatReceivers)) << 0
                                         << QStringList(seventeen.mid(0, kMaxChatReceivers));
        QTest::newRow("one more than kept") << seventeen << 0 << QStringList(seventeen.mid(0, kMaxChatReceivers));
        QTest::newRow("a million empty ones") << QStringList {} << 1000000 << emptyOnes(kMaxChatReceivers);
        QTest::newRow("the room, then a million empty ones")
            << QStringList { "room-1" } << 1000000
            << QStringList(QStringList { "room-1" } + emptyOnes(kMaxChatReceivers - 1));
        QTest::newRow("longest kept, longer passed over")
            << QStringList { tooLong, "a", longest, tooLong + tooLong, "b" } << 0 << QStringList { "a", longest, "b" };
        QTest::newRow("longest in letters of two bytes") << QStringList { umlauts } << 0 << QStringList { umlauts };
        QTest::newRow("longest in pairs of units") << QStringList { faces, faces + "y" } << 0 << QStringList { faces };
    }

    void chatReceiversAreBounded()
    {
        QFETCH(QStringList, named);
        QFETCH(int, emptyAfter);
        QFETCH(QStringList, kept);
        common::ChatMessage msg;
        msg.set_id("m1");
        msg.set_sender("guest");
        msg.set_text("hi");
        msg.set_time(1700000000000);
        for (const QString& r : named)
            msg.add_receiver(r.toStdString());
        std::string wire = msg.SerializeAsString();
        testsvc::addReceivers(wire, emptyAfter, 0);
        common::ChatMessage read;
        QVERIFY(read.ParseFromString(wire));
        QCOMPARE(read.receiver_size(), named.size() + emptyAfter);

        const ChatMsgInfo info = eventmap::makeChatMsg(read);
        QCOMPARE(info.receivers, kept);
        QCOMPARE(info.id, QStringLiteral("m1"));
        QCOMPARE(info.sender, QStringLiteral("guest"));
        QCOMPARE(info.text, QStringLiteral("hi"));
        QCOMPARE(info.timestamp, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::LocalTime));
        // What is kept weighs what a message of a few ids does.
        QVERIFY2(info.weight() < 512 + kept.size() * (8 + 32 + 2 * kMaxChatReceiverChars),
            qPrintable(QString::number(info.weight())));
    }

    // Ids and shown names from the stream are cut where they arrive, as texts
    // are: an id to kMaxIdChars, a name, city or initials to
    // kMaxShownTextLength, never inside a surrogate pair, counted in UTF-16
    // units; a frame may carry one of millions of characters.
    void idsAndNamesAreBounded_data()
    {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        for (const int limit : { eventmap::kMaxIdChars, kMaxShownTextLength }) {
            const QString tag = limit == eventmap::kMaxIdChars ? QStringLiteral("id: ") : QStringLiteral("name: ");
            const QString at(limit, QLatin1Char('a'));
            QTest::newRow(qPrintable(tag + "short")) << QStringLiteral("guest-1") << limit << QStringLiteral("guest-1");
            QTest::newRow(qPrintable(tag + "empty")) << QString() << limit << QString();
            QTest::newRow(qPrintable(tag + "at the limit")) << at << limit << at;
            QTest::newRow(qPrintable(tag + "one over")) << at + "b" << limit << at;
            QTest::newRow(qPrintable(tag + "four million"))
                << QString(4000000, QLatin1Char('i')) << limit << QString(limit, QLatin1Char('i'));
            QTest::newRow(qPrintable(tag + "letters of two bytes"))
                << QString(3 * limit, QChar(0x00e4)) << limit << QString(limit, QChar(0x00e4));
            QTest::newRow(qPrintable(tag + "letters of three bytes"))
                << QString(3 * limit, QChar(0x20ac)) << limit << QString(limit, QChar(0x20ac));
            // A pair that would end one unit past the limit goes whole.
            QTest::newRow(qPrintable(tag + "pair across the limit"))
                << at.left(limit - 1) + face + "z" << limit << at.left(limit - 1);
            QTest::newRow(qPrintable(tag + "pairs only")) << face.repeated(limit) << limit << face.repeated(limit / 2);
        }
    }
    void idsAndNamesAreBounded()
    {
        QFETCH(QString, wire);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        const std::string utf8 = wire.toStdString();
        QCOMPARE(eventmap::boundedText(utf8, limit), kept);
        if (limit == eventmap::kMaxIdChars) {
            QCOMPARE(eventmap::makeId(utf8), kept);
            common::ChatMessage msg;
            msg.set_id(utf8);
            msg.set_sender(utf8);
            msg.set_text("hi");
            const ChatMsgInfo info = eventmap::makeChatMsg(msg);
            QCOMPARE(info.id, kept);
            QCOMPARE(info.sender, kept);
            QCOMPARE(info.id.capacity(), info.id.size());
            clientService::UserStreamReply r;
            r.set_subroomid(utf8);
            QCOMPARE(eventmap::makeUserInfo(r).subroomId, wire.isEmpty() ? constants::nullId : kept);
        } else {
            clientService::UserStreamReply r;
            r.set_displayname(utf8);
            (*r.mutable_metadata())["city"] = utf8;
            (*r.mutable_metadata())["initials"] = utf8;
            const UserInfo info = eventmap::makeUserInfo(r);
            QCOMPARE(info.name, kept);
            QCOMPARE(info.city, kept);
            QCOMPARE(info.initials, kept);
        }
    }

    // A chat text is decoded only as far as it may be kept, and still cut
    // with the mark that it goes on, also where a pair meets the limit.
    void longChatTextsAreCutOnArrival_data()
    {
        QTest::addColumn<QString>("text");
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("at the limit") << QString(kMaxChatMsgChars, QLatin1Char('a'));
        QTest::newRow("one over") << QString(kMaxChatMsgChars + 1, QLatin1Char('a'));
        QTest::newRow("two over") << QString(kMaxChatMsgChars + 2, QLatin1Char('a'));
        QTest::newRow("pair at the limit") << QString(kMaxChatMsgChars, QLatin1Char('a')) + face;
        QTest::newRow("pair one past the limit") << QString(kMaxChatMsgChars + 1, QLatin1Char('a')) + face;
        QTest::newRow("pairs only") << face.repeated(kMaxChatMsgChars);
        QTest::newRow("four million") << QString(4000000, QChar(0x00e4));
    }
    void longChatTextsAreCutOnArrival()
    {
        QFETCH(QString, text);
        common::ChatMessage msg;
        msg.set_text(text.toStdString());
        QCOMPARE(eventmap::makeChatMsg(msg).text, cutChatText(text));
    }

    // Over the stream: a participant whose id and name have millions of
    // characters, who then writes and leaves, arrives cut, and is the same
    // participant each time.
    void hugeIdsAndNamesArriveCut()
    {
        serve();
        // The real watchdog: frames of megabytes may take longer than the
        // fast one to arrive on a loaded machine.
        ServiceTimings timings = fast();
        timings.streamWatchdog = ServiceTimings().streamWatchdog;
        start("alice-token", "room-1", "*.svc.test", timings);
        QTRY_VERIFY(observer->count("status:1") == 1);
        const std::string id(4000000, 'i');
        testsvc::Participant p;
        p.userId = id;
        p.displayName = std::string(4000000, 'n');
        service->events().sendRawToAll(frame(testsvc::userUpdateEvent(p, false)));
        clientService::TCPServerEvent ev;
        ev.mutable_replyinfo()->set_statuscode(common::OK);
        ev.mutable_chatmessage()->set_id(std::string(4000000, 'm'));
        ev.mutable_chatmessage()->set_sender(id);
        ev.mutable_chatmessage()->set_text("hello");
        service->events().sendRawToAll(frame(ev));
        clientService::TCPServerEvent left = status(common::USER_LEAVE);
        left.mutable_userstreamreply()->set_userid(id);
        service->events().sendRawToAll(frame(left));
        const QString cutId(eventmap::kMaxIdChars, QLatin1Char('i'));
        QTRY_VERIFY_WITH_TIMEOUT(observer->events.contains("left:" + cutId) || observer->count("status:0") > 0, 20000);
        QCOMPARE(observer->count("status:0"), 0);
        QVERIFY(observer->events.contains("update:" + cutId));
        QCOMPARE(observer->infos.last().name, QString(kMaxShownTextLength, QLatin1Char('n')));
        QCOMPARE(observer->chats.size(), 1);
        QCOMPARE(observer->chats[0].sender, cutId);
        QCOMPARE(observer->chats[0].id, QString(eventmap::kMaxIdChars, QLatin1Char('m')));
        QVERIFY2(observer->chats[0].weight() < 1024, qPrintable(QString::number(observer->chats[0].weight())));
    }

    void codeMappings()
    {
        QCOMPARE(eventmap::toServiceError(1002), ServiceError::AuthenticationFailed);
        QCOMPARE(eventmap::toServiceError(1020), ServiceError::InvalidRoom);
        QCOMPARE(eventmap::toServiceError(1021), ServiceError::InvalidRoom);
        QCOMPARE(eventmap::toServiceError(1042), ServiceError::VersionOutdated);
        QCOMPARE(eventmap::toServiceError(1030), ServiceError::UnknownError);
        QCOMPARE(eventmap::toCloseReason(ShutdownReason::None), int(clientService::INVALID));
        QCOMPARE(eventmap::toCloseReason(ShutdownReason::Quitting), int(clientService::QUITTING));
        QCOMPARE(eventmap::toCloseReason(ShutdownReason::Updating), int(clientService::CLIENT_UPDATING));
        QCOMPARE(eventmap::toCloseReason(ShutdownReason::ChangingRoom), int(clientService::LEAVING_ROOM));
        QCOMPARE(eventmap::toCloseReason(ShutdownReason(9)), int(clientService::INVALID));
        QCOMPARE(UserStreamService::concretePeerName("*.svc.test"), QString("events.svc.test"));
        QCOMPARE(UserStreamService::concretePeerName("host.svc.test"), QString("host.svc.test"));
    }

    // Pings start with the first update, carry the token, keep their pace,
    // and never reach a connection before its login.
    void pingsAfterLoginOnly()
    {
        // A slow handshake leaves room for pings to be written before the
        // login on every reconnection; none may get there first.
        testsvc::EventServerOptions slow;
        slow.handshakeDelayMs = 250;
        serve("server", slow);
        start();
        QTRY_VERIFY(observer->count("update:alice") == 1);
        QTest::qWait(550);
        auto pings = [&] {
            std::vector<testsvc::ReceivedFrame> out;
            const auto all = conns();
            for (const auto& f : all[0].frames)
                if (f.kind == "ping")
                    out.push_back(f);
            return out;
        };
        const auto p = pings();
        // Bounds leave room for a loaded machine's late timers; the pace is
        // still told apart from a ping per event or none at all.
        QVERIFY2(p.size() >= 3 && p.size() <= 7, qPrintable(QString::number(p.size())));
        for (const auto& f : p)
            QVERIFY(f.hasToken);
        for (std::size_t i = 2; i < p.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(p[i].at - p[i - 1].at).count();
            QVERIFY2(gap >= 60 && gap <= 400, qPrintable(QString::number(gap)));
        }

        // Dropped again and again while pings run: every new connection
        // still begins with the login.
        for (int i = 0; i < 4; ++i) {
            const std::size_t before = conns().size();
            service->events().dropAll();
            QTRY_VERIFY_WITH_TIMEOUT(conns().size() > before && !conns().back().userId.empty(), 3000);
            QTest::qWait(150);
        }
        QVERIFY(everyConnectionLoggedInFirst());
        QCOMPARE(observer->count("status:1"), 5);
        QCOMPARE(observer->count("status:0"), 4);
    }

    // The event server goes away and comes back elsewhere: the client asks
    // RoomInfo again and follows it.
    void followsARestartedServer()
    {
        serve();
        start();
        QTRY_VERIFY(observer->count("status:1") == 1);
        const int oldPort = service->eventPort();
        service->restartEvents();
        QVERIFY(service->eventPort() != oldPort);
        QTRY_VERIFY(observer->count("status:0") == 1);
        QTRY_VERIFY_WITH_TIMEOUT(observer->count("status:1") == 2, 3000);
        QCOMPARE(conns().size(), size_t(1));
        QCOMPARE(conns()[0].frames.front().kind, std::string("auth"));
        QVERIFY(service->state().requests("RoomInfo").size() >= 2);
    }

    // Silence ends the connection after the watchdog period; then a new one.
    void watchdogAfterSilence()
    {
        serve();
        testsvc::EventFaults silent;
        silent.silent = true;
        service->events().setFaults(silent);
        start();
        QTRY_VERIFY_WITH_TIMEOUT(
            LogCapture::instance().find("disconnecting because no message received in a long time"), 3000);
        const auto c0 = conns();
        QVERIFY(!c0.empty());
        const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c0[0].accepted).count();
        QVERIFY2(lived >= 550, qPrintable(QString::number(lived)));
        service->events().setFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(observer->count("status:1") == 1, 3000);
    }

    // The TLS handshake never completes: the watchdog covers it too.
    void watchdogCoversStalledHandshake()
    {
        testsvc::EventServerOptions stall;
        stall.stallHandshake = true;
        serve("server", stall);
        start();
        QTRY_VERIFY_WITH_TIMEOUT(
            LogCapture::instance().find("disconnecting because no message received in a long time"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(service->state().requests("RoomInfo").size() >= 2, 3000);
        QVERIFY(observer->events.filter("status").isEmpty());
    }

    // Broken or hostile frames end the connection, never the process; the
    // next connection starts clean.
    void brokenFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("logged");

        QByteArray half = frame(testsvc::userUpdateEvent(someone("ghost"), false));
        half.truncate(half.size() / 2);

        QTest::newRow("4 GiB header") << QByteArray::fromHex("ffffffff") << false << "exception from extractMsg";
        QTest::newRow("header past the frame limit, then a good frame") << QByteArray::fromHex("01000001")
                + QByteArray(64, 'x') + frame(testsvc::userUpdateEvent(someone("ghost"), false))
                                                                        << false << "exception from extractMsg";
        QTest::newRow("half a frame, then closed") << half << true << "user stream socket state";
    }

    void brokenFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, close);
        QFETCH(QString, logged);
        serve();
        testsvc::EventFaults f;
        f.afterLogin = bytes;
        f.closeAfterLogin = close;
        service->events().setFaults(f);
        start();
        QTRY_VERIFY(observer->count("status:0") == 1);
        QVERIFY(LogCapture::instance().find(logged.toStdString()));
        service->events().setFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(observer->count("status:1") == 2, 3000);
        QCOMPARE(observer->count("update:alice"), 2);
        QVERIFY(!observer->events.contains("update:ghost"));
    }

    // A frame whose length is known but whose body does not parse (a text
    // that is not UTF-8, a body of garbage) costs that frame only: the frames
    // around it are read, in their order, and the connection stays, however
    // often the service sends it. Each is counted, in records that a flood of
    // them cannot multiply, and protobuf's own report of each stays out.
    void unparsableFramesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<bool>("badFirst");
        QTest::addColumn<bool>("oneRead");

        // A participant whose display name (field 3) is the single byte "x",
        // then turned into a byte that is not UTF-8.
        clientService::TCPServerEvent named = testsvc::userUpdateEvent(someone("u"), false);
        named.mutable_userstreamreply()->set_displayname("x");
        QByteArray invalidName = frame(named);
        QCOMPARE(invalidName.count(QByteArray("\x1a\x01x", 3)), 1);
        invalidName.replace(QByteArray("\x1a\x01x", 3), QByteArray("\x1a\x01\xff", 3));
        const QByteArray garbage = QByteArray::fromHex("00000004ffffffff");

        for (const bool oneRead : { true, false }) {
            for (const bool badFirst : { true, false }) {
                const QString how = QStringLiteral("%1, %2").arg(
                    badFirst ? "bad first" : "good first", oneRead ? "in one write" : "written apart");
                QTest::newRow(qPrintable("chat text not UTF-8, " + how)) << chatFrameNotUtf8() << badFirst << oneRead;
                QTest::newRow(qPrintable("name not UTF-8, " + how)) << invalidName << badFirst << oneRead;
                QTest::newRow(qPrintable("garbage body, " + how)) << garbage << badFirst << oneRead;
                QTest::newRow(qPrintable("passed-over receiver not UTF-8, " + how))
                    << chatFramePassedOverReceiverNotUtf8() << badFirst << oneRead;
            }
        }
    }

    void unparsableFramesAreSkipped()
    {
        QFETCH(QByteArray, bad);
        QFETCH(bool, badFirst);
        QFETCH(bool, oneRead);
        serve();
        start();
        QTRY_VERIFY(observer->count("status:1") == 1);
        const int protobufBefore = protobufRecords();

        // The service sends it again and again: 50 rounds of the bad frame
        // and a chat message, as one write each or apart.
        constexpr int kRounds = 50;
        for (int i = 0; i < kRounds; ++i) {
            const QByteArray good = chatFrame("c" + std::to_string(i));
            if (oneRead) {
                service->events().sendRawToAll(badFirst ? bad + good : good + bad);
            } else {
                service->events().sendRawToAll(badFirst ? bad : good);
                service->events().sendRawToAll(badFirst ? good : bad);
            }
        }
        // A dropped connection fails at once, rather than after the wait.
        QTRY_VERIFY_WITH_TIMEOUT(observer->chats.size() == kRounds || observer->count("status:0") > 0, 10000);
        QCOMPARE(observer->count("status:0"), 0);
        QCOMPARE(observer->chats.size(), kRounds);
        for (int i = 0; i < kRounds; ++i)
            QCOMPARE(observer->chats[i].text, QStringLiteral("c%1").arg(i));
        // A participant after all of them still arrives on the same connection.
        service->events().sendRawToAll(frame(testsvc::userUpdateEvent(someone("late"), false)));
        QTRY_VERIFY(observer->events.contains("update:late"));

        QCOMPARE(observer->count("status:0"), 0);
        QCOMPARE(observer->count("status:1"), 1);
        QCOMPARE(conns().size(), size_t(1));
        QVERIFY(!LogCapture::instance().find("exception from extractMsg"));
        // Counted: the first record at once, then few, each with the count so far.
        const auto all = LogCapture::instance().records();
        std::vector<CapturedRecord> skips;
        for (const auto& r : all)
            if (r.message == "skipped an event frame that does not parse")
                skips.push_back(r);
        QVERIFY(!skips.empty());
        // The throttle lets a burst of about ten through, then one in ten seconds.
        QVERIFY2(skips.size() < kRounds / 3, qPrintable(QString::number(skips.size())));
        QCOMPARE(skips.front().field("skipped"), QStringLiteral("1"));
        for (std::size_t i = 1; i < skips.size(); ++i)
            QVERIFY(skips[i].field("skipped").toInt() > skips[i - 1].field("skipped").toInt());
        QCOMPARE(protobufRecords(), protobufBefore);
    }

    // Once the service has decided to drop a connection, what the socket
    // still delivers before it is closed is neither parsed nor logged. The
    // socket's entry into ClosingState is that moment: a read handled right
    // then would meet the broken frame again.
    void nothingReadAfterTheDropDecision()
    {
        serve();
        testsvc::EventFaults f;
        f.afterLogin = QByteArray::fromHex("ffffffff");
        service->events().setFaults(f);
        auto channel = clientChannel(service->grpcTarget());
        UserStreamService s(channel, "*.svc.test", "alice-token", "room-1", fast()); // on this thread
        auto* socket = s.findChild<QSslSocket*>();
        QVERIFY(socket);
        int readsWhileClosing = 0;
        const auto injected
            = connect(socket, &QAbstractSocket::stateChanged, this, [&](QAbstractSocket::SocketState state) {
                  if (state != QAbstractSocket::ClosingState)
                      return;
                  ++readsWhileClosing;
                  QVERIFY(QMetaObject::invokeMethod(&s, "socketHasData", Qt::DirectConnection));
              });
        QTRY_VERIFY(LogCapture::instance().find("exception from extractMsg"));
        QTRY_VERIFY(readsWhileClosing >= 1);
        service->events().setFaults({});
        QTRY_VERIFY_WITH_TIMEOUT(conns().size() >= 2, 3000);
        disconnect(injected);
        int errors = 0;
        for (const auto& r : LogCapture::instance().records())
            errors += r.message == "exception from extractMsg" ? 1 : 0;
        QCOMPARE(errors, 1);
    }

    // Error statuses on the stream: reported, connection closed, and nothing
    // after them in the same read is used.
    void streamErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        clientService::TCPServerEvent unexpected = testsvc::userUpdateEvent(someone("odd"), false);
        unexpected.mutable_replyinfo()->set_statuscode(common::OK);
        const QByteArray ghost = frame(testsvc::userUpdateEvent(someone("ghost"), false));
        QTest::newRow("1002") << frame(status(1002)) + ghost << int(ServiceError::AuthenticationFailed);
        QTest::newRow("1030") << frame(status(1030)) + ghost << int(ServiceError::UnknownError);
        QTest::newRow("reply with code 0") << frame(unexpected) + ghost << int(ServiceError::InternalError);
    }

    void streamErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        serve();
        testsvc::EventFaults f;
        f.afterLogin = bytes;
        service->events().setFaults(f);
        start();
        QTRY_VERIFY(observer->errors.contains(ServiceError::Code(code)));
        QTRY_VERIFY(observer->count("status:0") == 1);
        QVERIFY(!observer->events.contains("update:ghost"));
        if (code == int(ServiceError::InternalError))
            QVERIFY(LogCapture::instance().find("unexpected user stream reply code"));
        else
            QVERIFY(LogCapture::instance().find("user stream error"));
        // The socket's own end re-arms the timer even after a fatal status;
        // ending the service is its owner's call.
        QTRY_VERIFY_WITH_TIMEOUT(service->state().requests("RoomInfo").size() >= 2, 3000);
    }

    // Chat messages that name a million receivers each, over the real
    // stream: each arrives with the first few, and the messages around them
    // as they were.
    void hugeReceiverListsKeepTheirFirstFew()
    {
        serve();
        start();
        QTRY_VERIFY(observer->count("status:1") == 1);
        for (int i = 0; i < 3; ++i) {
            common::ChatMessage msg;
            msg.set_id("many-" + std::to_string(i));
            msg.set_sender("demo-carla");
            msg.set_text("to everyone");
            msg.add_receiver("room-1");
            std::string wire = msg.SerializeAsString();
            testsvc::addReceivers(wire, 1000000, i);
            service->events().sendRawToAll(testsvc::chatEventFrame(wire));
        }
        service->events().sendRawToAll(chatFrame("after"));
        QTRY_VERIFY_WITH_TIMEOUT(observer->chats.size() == 4 || observer->count("status:0") > 0, 20000);
        QCOMPARE(observer->count("status:0"), 0);
        QCOMPARE(observer->chats.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const ChatMsgInfo& m = observer->chats[i];
            QCOMPARE(m.id, QStringLiteral("many-%1").arg(i));
            QCOMPARE(m.receivers.size(), kMaxChatReceivers);
            QCOMPARE(m.receivers.first(), QStringLiteral("room-1"));
            QCOMPARE(m.receivers.last(), QString(i, QLatin1Char('r')));
            QVERIFY2(m.weight() < 4096, qPrintable(QString::number(m.weight())));
        }
        QCOMPARE(observer->chats[3].text, QStringLiteral("after"));
    }

    // Chat messages of one read go out together, yet in their place among
    // the stream's other news: before a departure that followed them, and
    // before the error that ends the connection.
    void chatOfOneReadGoesTogetherInOrder()
    {
        serve();
        const auto chat = [](const char* text) { return chatFrame(text); };
        clientService::TCPServerEvent leave;
        leave.mutable_replyinfo()->set_statuscode(common::USER_LEAVE);
        leave.mutable_userstreamreply()->set_userid("guest");
        testsvc::EventFaults f;
        f.afterLogin = chat("c1") + chat("c2") + chat("c3") + frame(leave) + chat("c4") + frame(status(1030));
        service->events().setFaults(f);
        start();
        QTRY_VERIFY(observer->count("status:0") == 1);
        const int from = int(observer->events.indexOf("chat:c1+c2+c3"));
        QVERIFY2(from >= 0, qPrintable(observer->events.join(' ')));
        QCOMPARE(observer->events.mid(from, 5),
            QStringList({ "chat:c1+c2+c3", "left:guest", "chat:c4", "error:6", "status:0" }));
    }

    // RoomInfo refusals: the fatal ones stop the retries.
    void roomInfoOutcomes_data()
    {
        QTest::addColumn<int>("status"); // -1: none
        QTest::addColumn<QString>("tcpHost"); // empty: the real one
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("retries");
        QTest::newRow("1002") << 1002 << "" << int(ServiceError::AuthenticationFailed) << false;
        QTest::newRow("1020") << 1020 << "" << int(ServiceError::InvalidRoom) << false;
        QTest::newRow("1021") << 1021 << "" << int(ServiceError::InvalidRoom) << false;
        QTest::newRow("1042") << 1042 << "" << int(ServiceError::VersionOutdated) << false;
        QTest::newRow("1030") << 1030 << "" << int(ServiceError::UnknownError) << true;
        QTest::newRow("garbage host") << -1 << "garbage" << int(ServiceError::InternalError) << true;
        QTest::newRow("host without port") << -1 << "127.0.0.1" << int(ServiceError::InternalError) << true;
    }

    void roomInfoOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, tcpHost);
        QFETCH(int, code);
        QFETCH(bool, retries);
        serve();
        testsvc::Fault f;
        if (status > 0)
            f.statusCode = status;
        if (!tcpHost.isEmpty())
            f.tcpHost = tcpHost.toStdString();
        service->state().setFault("RoomInfo", f);
        start();
        QTRY_VERIFY(!observer->errors.isEmpty());
        QCOMPARE(int(observer->errors[0]), code);
        if (retries) {
            QTRY_VERIFY(service->state().requests("RoomInfo").size() >= 3);
        } else {
            QTest::qWait(700); // more than three reconnect delays
            QCOMPARE(service->state().requests("RoomInfo").size(), size_t(1));
        }
        if (status == 1042) {
            const auto all = LogCapture::instance().records();
            auto at = [&](const char* m) {
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i].message == m)
                        return int(i);
                return -1;
            };
            QVERIFY(at("client version is outdated") >= 0);
            QVERIFY(at("client version is outdated") < at("user stream service ReplyInfoException"));
        }
        QVERIFY(conns().empty());
    }

    // What the server's certificate and TLS settings allow.
    void serverTls_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<bool>("tls12");
        QTest::addColumn<QString>("ciphers");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("connects");
        QTest::newRow("test CA") << "server" << false << ""
                                 << "*.svc.test" << true;
        QTest::newRow("another CA") << "wrong-ca-server" << false << ""
                                    << "*.svc.test" << false;
        QTest::newRow("expired") << "expired" << false << ""
                                 << "*.svc.test" << false;
        QTest::newRow("another name") << "wrong-name" << false << ""
                                      << "*.svc.test" << false;
        QTest::newRow("wildcard of another domain") << "server" << false << ""
                                                    << "*.other.test" << false;
        QTest::newRow("TLS 1.2, ECDHE-RSA-AES128-GCM") << "server" << true << "ECDHE-RSA-AES128-GCM-SHA256"
                                                       << "*.svc.test" << true;
        QTest::newRow("TLS 1.2, only AES256-SHA") << "server" << true << "AES256-SHA"
                                                  << "*.svc.test" << false;
        QTest::newRow("TLS 1.2, ECDSA key") << "server-ecdsa" << true << ""
                                            << "*.svc.test" << true;
    }

    void serverTls()
    {
        QFETCH(QString, cert);
        QFETCH(bool, tls12);
        QFETCH(QString, ciphers);
        QFETCH(QString, peer);
        QFETCH(bool, connects);
        testsvc::EventServerOptions o;
        o.cert = cert.toStdString();
        o.tls12Only = tls12;
        o.ciphers = ciphers.toStdString();
        // The gRPC side always uses the good certificate: only the socket is under test.
        service = std::make_unique<testsvc::TestService>("server", o);
        service->addDemoWorld();
        start("alice-token", "room-1", peer);
        if (connects) {
            QTRY_VERIFY(observer->count("status:1") == 1);
            if (tls12) {
                QCOMPARE(conns()[0].protocol, std::string("TLSv1.2"));
                QVERIFY(QString::fromStdString(conns()[0].cipher).startsWith("ECDHE-"));
            }
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(service->state().requests("RoomInfo").size() >= 2, 3000);
        QVERIFY(observer->events.filter("status").isEmpty());
        for (const auto& c : conns())
            QVERIFY(c.frames.empty()); // not a byte of the login went out
        if (!tls12)
            QVERIFY(LogCapture::instance().find("socket ssl error"));
    }

    // Each reason travels in exactly one close frame; then the object goes
    // and its thread ends.
    void shutdownReasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("wire");
        QTest::newRow("None") << int(ShutdownReason::None) << int(clientService::INVALID);
        QTest::newRow("Quitting") << int(ShutdownReason::Quitting) << int(clientService::QUITTING);
        QTest::newRow("Updating") << int(ShutdownReason::Updating) << int(clientService::CLIENT_UPDATING);
        QTest::newRow("ChangingRoom") << int(ShutdownReason::ChangingRoom) << int(clientService::LEAVING_ROOM);
    }

    void shutdownReasons()
    {
        QFETCH(int, reason);
        QFETCH(int, wire);
        serve();
        UserStreamService* s = start();
        QTRY_VERIFY(observer->count("status:1") == 1);
        QSignalSpy finished(handler.get(), &ServiceHandler::serviceFinished);
        // A second request changes nothing. The service deletes itself once
        // the first is done, so every request is queued while its thread is
        // held: a request emitted after that would reach a deleted object.
        QSemaphore hold;
        QMetaObject::invokeMethod(s, [&hold] { hold.acquire(); });
        emit s->shutdownSignal(ShutdownReason(reason));
        emit s->shutdownSignal(ShutdownReason::Quitting);
        endReason = ShutdownReason(reason);
        handler->setValid(false);
        hold.release();
        QTRY_COMPARE(finished.count(), 1);
        QTRY_VERIFY(conns()[0].closed);
        int closes = 0;
        const auto all = conns();
        for (const auto& f : all[0].frames) {
            if (f.kind == "close") {
                ++closes;
                QCOMPARE(f.closeReason, wire);
                QVERIFY(f.requestId.empty() && !f.hasToken);
            }
        }
        QCOMPARE(closes, 1);
        QCOMPARE(observer->count("status:0"), 1);
    }

    // Still in the handshake: no close frame, gone at once.
    void shutdownWhileConnecting()
    {
        testsvc::EventServerOptions stall;
        stall.stallHandshake = true;
        serve("server", stall);
        start();
        QTRY_VERIFY(!conns().empty());
        QSignalSpy finished(handler.get(), &ServiceHandler::serviceFinished);
        QElapsedTimer t;
        t.start();
        handler->setValid(false);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(t.elapsed() < 300);
        QVERIFY(conns()[0].frames.empty());
    }
};

QTEST_GUILESS_MAIN(TestUserStreamService)
#include "test_user_stream_service.moc"
