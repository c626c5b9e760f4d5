// GrpcService on its own thread against our test meeting service: when it
// polls and pings, what it reports, and that no failure escapes a slot.

#include "../support/log_capture.h"
#include "service/grpc_service.h"
#include "service/service_handler.h"
#include "service_test_support.h"
#include "types/meta_types.h"

#include "clientService/clientService.pb.h"

#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Receives the service's signals on the main thread (queued), where the test reads them.
class Observer : public QObject {
    Q_OBJECT
public:
    // One entry per emission, so the size counts reports and not rooms: a report of no rooms still
    // adds an (empty) entry.
    QList<QList<MeetingRoomInfo>> lists;
    QList<int> errors;
    QList<bool> chatStatus;

    // The observer is the context object of each connection. A signal emitted on the service
    // thread is therefore queued to the main thread and the lambdas need no lock, but nothing
    // arrives until the test runs its event loop, as the QTRY macros and qWait do.
    void watch(GrpcService* s)
    {
        connect(s, &GrpcService::roomList, this, [this](QList<MeetingRoomInfo> l) { lists.append(l); });
        connect(s, &GrpcService::error, this, [this](int e) { errors.append(e); });
        connect(s, &GrpcService::sendChatStatus, this, [this](bool ok) { chatStatus.append(ok); });
    }
};

// Puts polls at about 50, 350 and 650 ms and pings at 200, 400 and 600 ms after the start. Tests
// that measure the schedule stretch the periods themselves.
ServiceTimings fastTimings()
{
    ServiceTimings t;
    t.roomListFirst = 50ms;
    t.roomListPeriod = 300ms;
    t.pingPeriod = 200ms;
    t.callTimeout = 1000ms;
    return t;
}

// Positive when b is the later point; the double keeps fractions of a millisecond.
double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

class TestGrpcService : public QObject {
    Q_OBJECT

    std::unique_ptr<testsvc::TestService> service;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<ServiceHandler> handler;
    Observer observer;
    std::chrono::steady_clock::time_point started;

    // Starts the service on the channel init() connected. The handler keeps the returned object,
    // which works on another thread, so tests reach its slots through invokeMethod and not by
    // direct calls.
    GrpcService* start(const QByteArray& token, ServiceTimings timings = fastTimings())
    {
        // Channel, token and timings are captured by value, so the callback does not depend on
        // start() still being on the stack. The observer is connected before the object is handed
        // to the handler, so even the earliest signal is recorded.
        handler = std::make_unique<ServiceHandler>("grpcService", [this, ch = channel, token, timings] {
            auto* s = new GrpcService(ch, token, timings);
            observer.watch(s);
            return s;
        });
        // Taken before the service exists, so thread start-up can only lengthen a measured delay
        // and never make the first poll look early.
        started = std::chrono::steady_clock::now();
        handler->setValid(true);
        return static_cast<GrpcService*>(handler->service());
    }

private slots:
    // Signal arguments and Q_ARG values cross threads by meta type, so registration comes before
    // any service is started.
    void initTestCase()
    {
        LogCapture::instance();
        registerSharedMetaTypes();
    }

    void init()
    {
        // A fresh service for each test, so faults and recorded requests do not carry over. The
        // observer and the log capture outlive a test and are cleared by hand below.
        service = std::make_unique<testsvc::TestService>();
        service->addDemoWorld();
        service->state().addRoom({ "r1", "Room", "h", true });
        testsvc::Participant carol;
        // Carol is in one room and nobody in none, which gives the room list tests a list of one
        // and an empty list.
        carol.userId = "carol";
        carol.rooms = { "r1" };
        service->state().addToken("carol-token", carol);
        testsvc::Participant nobody;
        nobody.userId = "nobody";
        service->state().addToken("nobody-token", nobody);
        observer.lists.clear();
        observer.errors.clear();
        observer.chatStatus.clear();
        LogCapture::instance().clear();
        // Connected before the clock starts: the schedule is timed, not the
        // TLS handshake, which a loaded machine can stretch past a period.
        channel = clientChannel(service->grpcTarget());
        QVERIFY(channel->WaitForConnected(std::chrono::system_clock::now() + 30s));
    }

    void cleanup()
    {
        // Null when the test never called start(), as when realTimings() is skipped.
        if (handler) {
            handler->setValid(false);
            QTRY_VERIFY(!handler->isRunning());
        }
        // Users go before what they use: the handler's callback holds a reference to the channel,
        // and the channel is connected to the service.
        handler.reset();
        channel.reset();
        service.reset();
    }

    // First poll soon after start, then one per period, also after failures;
    // pings at their own period, without the token.
    void pollAndPingSchedule()
    {
        // Periods long enough that the late timers of a loaded machine stay
        // inside the bounds, which still tell the first delay from a period
        // and one period from two.
        ServiceTimings timings = fastTimings();
        // Polls are now due at about 50, 650, 1250 and 1850 ms, pings at 400, 800, 1200 and 1600
        // ms.
        timings.roomListPeriod = 600ms;
        timings.pingPeriod = 400ms;
        start("carol-token", timings);
        QTRY_COMPARE_WITH_TIMEOUT(service->state().requests("RoomList").size(), size_t(2), 10000);
        // A refusal travels as a status code in the answer, unlike grpcError, which makes the call
        // itself fail.
        testsvc::Fault refused;
        refused.statusCode = 1002;
        service->state().setFault("RoomList", refused);
        // Two more polls after the fault was set show that a refused poll does not stop the timer.
        QTRY_COMPARE_WITH_TIMEOUT(service->state().requests("RoomList").size(), size_t(4), 10000);

        const auto polls = service->state().requests("RoomList");
        const double first = msBetween(started, polls[0].at);
        // Due at 50 ms. The upper bound is half a period, so a service that waited a whole period
        // before its first poll would fail.
        QVERIFY2(first >= 30 && first < 300, qPrintable(QString::number(first)));
        for (std::size_t i = 1; i < polls.size(); ++i) {
            const double gap = msBetween(polls[i - 1].at, polls[i].at);
            // Due at 600 ms; a skipped poll would give about 1200 ms and fall outside.
            QVERIFY2(gap > 500 && gap < 900, qPrintable(QString::number(gap)));
        }
        QTRY_VERIFY(observer.errors.size() >= 1);
        // The fourth request is recorded at the service before its outcome has to reach the
        // observer, so only three outcomes are certain here.
        QVERIFY(observer.errors.size() + observer.lists.size() >= 3);

        const auto pings = service->state().requests("Ping");
        // Four pings are due by the fourth poll at about 1850 ms; asking for three leaves room for
        // a late timer.
        QVERIFY(pings.size() >= 3);
        for (const auto& p : pings)
            QVERIFY(!p.hasToken);
        const double firstPing = msBetween(started, pings[0].at);
        // The first ping comes after a full period of 400 ms: the lower bound excludes a ping at
        // the start, the upper one a wait of two periods.
        QVERIFY2(firstPing > 300 && firstPing < 700, qPrintable(QString::number(firstPing)));
    }

    void roomListMapping()
    {
        start("carol-token");
        // The second list is not due until 300 ms after the first, and the checks that follow do
        // not run the event loop, so the count stays at 1 while they read.
        QTRY_COMPARE(observer.lists.size(), 1);
        QCOMPARE(observer.lists[0].size(), 1);
        // The constructor takes the name last, while addRoom() in init() takes it second; a
        // swapped mapping would show here.
        QCOMPARE(observer.lists[0][0], MeetingRoomInfo("r1", "h", "Room"));
        QVERIFY(observer.errors.isEmpty());
    }

    void emptyRoomListIsStillReported()
    {
        start("nobody-token");
        QTRY_COMPARE(observer.lists.size(), 1);
        QVERIFY(observer.lists[0].isEmpty());
    }

    void failedPollReportsErrorAndNoList()
    {
        testsvc::Fault down;
        down.grpcError = int(grpc::StatusCode::UNAVAILABLE);
        // Set before the start so that the very first poll fails.
        service->state().setFault("RoomList", down);
        start("carol-token");
        QTRY_COMPARE(observer.errors.size(), 1);
        // The signal carries -1 whatever the gRPC status was; the status name is found only in the
        // log record.
        QCOMPARE(observer.errors[0], -1);
        QVERIFY(observer.lists.isEmpty());
        CapturedRecord rec;
        // Looked up once without waiting, so the record must be written before the error signal is
        // delivered.
        QVERIFY(LogCapture::instance().find("exception on RoomList", &rec));
        QCOMPARE(rec.level, int(flog::level::warning));
        QCOMPARE(rec.field("obj"), QStringLiteral("GrpcService"));
        QCOMPARE(rec.field("code"), QStringLiteral("UNAVAILABLE"));
    }

    // Exactly one status per message: true below 1000, false for a refusal or
    // a failed call.
    void chatStatusPerMessage()
    {
        GrpcService* s = start("alice-token");
        // Called from another thread, the slot is queued: the call returns at once, and the
        // messages are handled in the order they were posted, which fixes the order of the
        // statuses.
        QMetaObject::invokeMethod(
            s, "sendChat", Q_ARG(QString, "room-1"), Q_ARG(QString, "alice"), Q_ARG(QString, "hi"));
        QMetaObject::invokeMethod(
            s, "sendChat", Q_ARG(QString, "room-1"), Q_ARG(QString, "bob"), Q_ARG(QString, "not me"));
        // Both answers must be in before the fault is set, or it could also hit these still queued
        // messages.
        QTRY_COMPARE(observer.chatStatus.size(), 2);
        testsvc::Fault down;
        down.grpcError = int(grpc::StatusCode::INTERNAL);
        service->state().setFault("ChatSend", down);
        QMetaObject::invokeMethod(
            s, "sendChat", Q_ARG(QString, "room-1"), Q_ARG(QString, "alice"), Q_ARG(QString, "lost"));
        QTRY_COMPARE(observer.chatStatus.size(), 3);
        QCOMPARE(observer.chatStatus, (QList<bool> { true, false, false }));
        // Gives a surplus status time to arrive, which the count below would then show.
        QTest::qWait(100);
        QCOMPARE(observer.chatStatus.size(), 3);
    }

    // The caller names only a room and a user; count, vip and timeout are filled in by the client,
    // and the request is parsed from its recorded bytes to check what was really sent.
    void fakeUserDefaults()
    {
        GrpcService* s = start("alice-token");
        QMetaObject::invokeMethod(s, "addFakeUser", Q_ARG(QString, "room-1"), Q_ARG(QString, "bob"));
        QTRY_COMPARE(service->state().requests("FakeUser").size(), size_t(1));
        clientService::FakeUserRequest r;
        QVERIFY(r.ParseFromString(service->state().requests("FakeUser")[0].body));
        QCOMPARE(r.count(), 1u);
        QVERIFY(!r.vip());
        QCOMPARE(r.timeoutsecond(), 120u);
        QCOMPARE(r.cloneuserid(), std::string("bob"));
        // Waits again because the service records the request before the client has its answer.
        QTRY_VERIFY(LogCapture::instance().find("addFakeUser call succeeded"));
    }

    // A permission type the interface should never send: refused and logged
    // on the service thread, which carries on.
    void unknownPermissionTypeIsContained()
    {
        GrpcService* s = start("alice-token");
        // The caller learns the outcome, not only the log.
        bool unknownAccepted = true;
        // Both flags start as the opposite of what is expected, so a return value that is never
        // written fails the test.
        bool screenshareAccepted = false;
        // Blocks until the slot has returned on the service thread; from that same thread it would
        // deadlock.
        QVERIFY(QMetaObject::invokeMethod(s, "setUserPermissionFlag", Qt::BlockingQueuedConnection,
            Q_RETURN_ARG(bool, unknownAccepted), Q_ARG(QString, "room-1"), Q_ARG(QString, "bob"),
            Q_ARG(UserPermissionType, UserPermissionType(9)), Q_ARG(bool, true)));
        QVERIFY(QMetaObject::invokeMethod(s, "setUserPermissionFlag", Qt::BlockingQueuedConnection,
            Q_RETURN_ARG(bool, screenshareAccepted), Q_ARG(QString, "room-1"), Q_ARG(QString, "bob"),
            Q_ARG(UserPermissionType, UserPermissionType::Screenshare), Q_ARG(bool, false)));
        QVERIFY(!unknownAccepted);
        QVERIFY(screenshareAccepted);
        // Two calls but one request: the unknown type is stopped before anything is sent, and the
        // request that arrives is the screenshare one.
        QTRY_COMPARE(service->state().requests("Promote").size(), size_t(1));
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("toRoomPermission was given an unknown UserPermissionType", &rec));
        QCOMPARE(rec.level, int(flog::level::error));
        clientService::PromoteRequest r;
        QVERIFY(r.ParseFromString(service->state().requests("Promote")[0].body));
        QCOMPARE(int(r.permission()), int(common::SCREEN));
        QCOMPARE(int(r.action()), int(clientService::DENY));
        QVERIFY(handler->isRunning());
    }

    // The real intervals: first poll after 100 ms, the next 60 s later.
    void realTimings()
    {
        if (qgetenv("OSTREL_SLOW_TESTS") != "1")
            QSKIP("real-time test; runs in the slow label");
        start("carol-token", ServiceTimings());
        // The second poll is due at about 60.1 s, so 65 s leaves nearly 5 s of slack.
        QTRY_COMPARE_WITH_TIMEOUT(service->state().requests("RoomList").size(), size_t(2), 65000);
        const auto polls = service->state().requests("RoomList");
        const double first = msBetween(started, polls[0].at);
        const double second = msBetween(polls[0].at, polls[1].at);
        QVERIFY2(first >= 80 && first < 400, qPrintable(QString::number(first)));
        QVERIFY2(second > 59000 && second < 61500, qPrintable(QString::number(second)));
        const auto pings = service->state().requests("Ping");
        // Some 60.1 s have passed, so a period of 5 s gives 12 pings; one more or less is allowed.
        QVERIFY2(pings.size() >= 11 && pings.size() <= 13, qPrintable(QString::number(pings.size())));
    }
};

// Queued signals need an application object with an event loop, but no window system.
QTEST_GUILESS_MAIN(TestGrpcService)
#include "test_grpc_service.moc"
