// The remote-call wrappers against our test meeting service over real TLS:
// what each request carries, and how every kind of failure arrives.

#include "../support/log_capture.h"
#include "service/call_canceller.h"
#include "service/grpc_helpers.h"
#include "service_test_support.h"
#include "utils/identifiers.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Parses the body of the latest request recorded for the method. The bytes do not say which
// message they hold, so the caller must name the type that belongs to the method. With nothing
// recorded the result is an empty message, so a check for a non-empty field fails instead of
// back() being called on an empty list.
template <typename Request> Request lastRequest(testsvc::ServiceState& state, const std::string& method)
{
    const auto all = state.requests(method);
    Request r;
    if (!all.empty())
        r.ParseFromString(all.back().body);
    return r;
}

// Joins the threads when a check returns early, cancelling first, so that a
// failed check fails the test rather than ending the process.
struct JoinAll {
    // Both members are references, so a JoinAll must be declared after the canceller, the threads
    // and whatever the threads capture. It is then destroyed first, while all of these still exist
    // and before the vector destroys its threads; destroying a thread that is still joinable ends
    // the process.
    CallCanceller& calls;
    std::vector<std::thread>& threads;
    ~JoinAll()
    {
        // Cancelling has to come before joining: a waiting call would otherwise hold the join
        // until its 20 s deadline, and the loops of cancelRacesWithCallsOnManyThreads() end only
        // after a cancel.
        calls.cancelAll();
        for (auto& thread : threads) {
            // A thread the test has already joined, as cancelledCalls() does, is no longer
            // joinable, and joining it again would throw.
            if (thread.joinable())
                thread.join();
        }
    }
};

// The fields a record gets from an exception.
CapturedRecord logged(const std::function<void(flog::record&)>& add)
{
    // Earlier records go, so the search below can only meet the record written here. A caller that
    // still needs older records must look at them before calling this.
    LogCapture::instance().clear();
    {
        // The inner scope ends the record's life before the search, so that find() looks for a
        // finished record.
        auto rec = flog::global().log(flog::level::error, __FILE__, __LINE__, "test");
        rec << "call failed";
        add(rec);
    }
    CapturedRecord r;
    LogCapture::instance().find("call failed", &r);
    return r;
}

} // namespace

// Each test function, and each data row, gets its own service and channel from init(). Request
// counts can therefore be compared exactly, and a fault set for one row does not reach the next.
// The tests call the wrappers on the channel, then compare what they return or throw with what the
// service recorded.
class TestGrpcHelpers : public QObject {
    Q_OBJECT

    std::unique_ptr<testsvc::TestService> service;
    std::shared_ptr<grpc::Channel> channel;

private slots:
    void initTestCase() { LogCapture::instance(); }

    void init()
    {
        // The service must exist before the channel, which is created for its target.
        service = std::make_unique<testsvc::TestService>();
        service->addDemoWorld();
        channel = clientChannel(service->grpcTarget());
    }

    void cleanup()
    {
        // The reverse of init(): the client side lets go of its channel before the service it
        // talks to is destroyed.
        channel.reset();
        service.reset();
    }

    // Each wrapper fills exactly its request; the ping never carries the token.
    void requestShapes()
    {
        auto& st = service->state();
        const std::string prefix = utils::launchId() + "/";

        // The wrappers return a pair: first the request id they sent, then the reply. The id
        // starts with the launch id and a slash.
        const auto list = callRoomList(channel, "alice-token");
        QVERIFY(QString::fromStdString(list.first).startsWith(QString::fromStdString(prefix)));
        QCOMPARE(list.second.rooms().size(), size_t(2));
        QCOMPARE(list.second.rooms().at("room-1").displayname(), std::string("Room One"));
        auto rl = lastRequest<clientService::RoomListRequest>(st, "RoomList");
        QCOMPARE(rl.accessinfo().requestid(), list.first);
        QCOMPARE(rl.accessinfo().accesstoken(), std::string("alice-token"));

        const auto info = callRoomInfo(channel, "alice-token", "room-1", 999999);
        auto ri = lastRequest<clientService::RoomInfoRequest>(st, "RoomInfo");
        QCOMPARE(ri.roomid(), std::string("room-1"));
        QCOMPARE(ri.clientversion(), 999999);
        QCOMPARE(ri.accessinfo().requestid(), info.first);
        QCOMPARE(info.second.roomid(), std::string("room-1"));

        const auto ping = callPing(channel);
        const auto pings = st.requests("Ping");
        QCOMPARE(pings.size(), size_t(1));
        QCOMPARE(pings[0].requestId, ping.first);
        QVERIFY(!pings[0].hasToken);

        // The last two arguments are the vip flag and the count. The 120 seconds checked below are
        // not passed in here, so they come from the wrapper itself, which also leaves removeuserid
        // empty.
        callFakeUser(channel, "alice-token", "room-1", "bob", true, 2);
        auto fu = lastRequest<clientService::FakeUserRequest>(st, "FakeUser");
        QCOMPARE(fu.cloneuserid(), std::string("bob"));
        QCOMPARE(fu.roomid(), std::string("room-1"));
        QCOMPARE(fu.count(), 2u);
        QCOMPARE(fu.timeoutsecond(), 120u);
        QVERIFY(fu.vip());
        QVERIFY(fu.removeuserid().empty());

        // The room id travels as the only receiver. Time, broadcast and id must arrive with their
        // default values: the wrapper does not fill them in.
        callChatSend(channel, "alice-token", "room-1", "alice", "hello");
        auto cs = lastRequest<common::ChatSendRequest>(st, "ChatSend");
        QCOMPARE(cs.chatmessage().sender(), std::string("alice"));
        QCOMPARE(cs.chatmessage().receiver_size(), 1);
        QCOMPARE(cs.chatmessage().receiver(0), std::string("room-1"));
        QCOMPARE(cs.chatmessage().text(), std::string("hello"));
        QCOMPARE(cs.chatmessage().time(), std::int64_t(0));
        QVERIFY(!cs.chatmessage().broadcast());
        QVERIFY(cs.chatmessage().id().empty());

        // Every call drew its own id, one after the other.
        std::set<std::string> ids;
        // A set drops duplicates, so its size equals the number of requests only if no two calls
        // shared an id.
        for (const auto& r : st.requests())
            ids.insert(r.requestId);
        QCOMPARE(ids.size(), st.requests().size());
    }

    void promoteMapping_data()
    {
        // The enums travel as int, which QTest can store without a registered meta type;
        // promoteMapping() casts them back. The type alone decides the permission, and the flag
        // alone decides between ALLOW and DENY.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("action");
        QTest::newRow("Vip, grant") << int(UserPermissionType::Vip) << true << int(common::VIP)
                                    << int(clientService::ALLOW);
        QTest::newRow("Vip, revoke") << int(UserPermissionType::Vip) << false << int(common::VIP)
                                     << int(clientService::DENY);
        QTest::newRow("Screenshare, grant")
            << int(UserPermissionType::Screenshare) << true << int(common::SCREEN) << int(clientService::ALLOW);
        QTest::newRow("Screenshare, revoke")
            << int(UserPermissionType::Screenshare) << false << int(common::SCREEN) << int(clientService::DENY);
    }

    void promoteMapping()
    {
        QFETCH(int, type);
        QFETCH(bool, value);
        QFETCH(int, permission);
        QFETCH(int, action);
        callPromote(channel, "alice-token", "room-1", "bob", UserPermissionType(type), value);
        auto pr = lastRequest<clientService::PromoteRequest>(service->state(), "Promote");
        QCOMPARE(int(pr.permission()), permission);
        QCOMPARE(int(pr.action()), action);
        QCOMPARE(pr.userids_size(), 1);
        QCOMPARE(pr.userids(0), std::string("bob"));
        QCOMPARE(pr.roomid(), std::string("room-1"));
    }

    void promoteRefusesUnknownTypeBeforeSending()
    {
        try {
            // The value 7 has no mapping. The conversion throws while the request is still being
            // prepared, so the service's list of Promote requests must stay empty.
            callPromote(channel, "alice-token", "room-1", "bob", UserPermissionType(7), true);
            QFAIL("no exception");
        } catch (const flog::exception& e) {
            QCOMPARE(std::string(e.what()), std::string("toRoomPermission was given an unknown UserPermissionType"));
            QCOMPARE(e.fields().at(0).value(), std::string("unknown UserPermissionType"));
        }
        QVERIFY(service->state().requests("Promote").empty());
    }

    // What the service answers, and what the caller gets.
    void outcomes_data()
    {
        QTest::addColumn<int>("forcedStatus"); // -1: none
        QTest::addColumn<bool>("omitReplyInfo");
        QTest::addColumn<int>("grpcError"); // -1: none
        QTest::addColumn<bool>("unparseable");
        QTest::addColumn<QString>("expected"); // "ok", "reply <code name>", "grpc <code name>"

        QTest::newRow("OK") << -1 << false << -1 << false << "ok";
        QTest::newRow("no replyInfo") << -1 << true << -1 << false << "ok";
        // The next three rows mark the border: 999 and 5 come back as normal replies, while 1000
        // is the first code that becomes an exception.
        QTest::newRow("999 is information") << 999 << false << -1 << false << "ok";
        QTest::newRow("PARTIAL_ERROR is information") << 5 << false << -1 << false << "ok";
        QTest::newRow("1000") << 1000 << false << -1 << false << "reply INTERNAL_ERROR";
        QTest::newRow("1042") << 1042 << false << -1 << false << "reply VERSION_OUTDATED";
        // A code without a name still throws. Its name is empty, so the expected text is "reply "
        // with nothing after the space.
        QTest::newRow("1234 has no name") << 1234 << false << -1 << false << "reply ";
        QTest::newRow("UNAVAILABLE") << -1 << false << int(grpc::StatusCode::UNAVAILABLE) << false
                                     << "grpc UNAVAILABLE";
        // gRPC 1.51 drops a reply that fails to parse and reports "No message
        // returned for unary request" as UNIMPLEMENTED; the point is that the
        // call fails and nothing of the reply is used.
        QTest::newRow("unparseable reply") << -1 << false << -1 << true << "grpc UNIMPLEMENTED";
    }

    void outcomes()
    {
        QFETCH(int, forcedStatus);
        QFETCH(bool, omitReplyInfo);
        QFETCH(int, grpcError);
        QFETCH(bool, unparseable);
        QFETCH(QString, expected);

        testsvc::Fault f;
        // The Fault keeps its own defaults where a row says -1, so -1 itself is never sent as a
        // status.
        if (forcedStatus >= 0) {
            f.statusCode = forcedStatus;
            f.statusMessage = "told so";
        }
        f.omitReplyInfo = omitReplyInfo;
        if (grpcError >= 0)
            f.grpcError = grpcError;
        f.unparseableReply = unparseable;
        service->state().setFault("RoomList", f);

        QString got;
        try {
            const auto r = callRoomList(channel, "alice-token");
            got = "ok";
            // A reply without replyInfo counts as success, and the caller can still tell that it
            // was absent.
            QCOMPARE(r.second.has_replyinfo(), !omitReplyInfo);
        } catch (const ReplyInfoException& e) {
            got = "reply " + QString::fromStdString(replyStatusCodeName(e.statusCode()));
            QCOMPARE(e.statusCode(), forcedStatus);
            QCOMPARE(std::string(e.what()), std::string("grpc reply info exception: told so"));
            // The id the service returned (it echoes ours).
            QCOMPARE(e.requestId(), service->state().requests("RoomList").back().requestId);
            const auto rec = logged([&](flog::record& r) { r << e; });
            QCOMPARE(rec.field("exceptionType"), QStringLiteral("ReplyInfoException"));
            // mid(6) cuts off "reply ", which is six characters long: "reply VERSION_OUTDATED"
            // leaves "VERSION_OUTDATED", and for 1234 an empty string is left.
            QCOMPARE(rec.field("code"), got.mid(6));
            QCOMPARE(rec.field("statusMsg"), QStringLiteral("told so"));
            QCOMPARE(rec.field("callName"), QStringLiteral("RoomList"));
        } catch (const GRPCException& e) {
            got = "grpc " + QString::fromStdString(grpcStatusCodeName(e.code()));
            QCOMPARE(std::string(e.what()), std::string("grpc call exception"));
            QCOMPARE(e.requestId(), service->state().requests("RoomList").back().requestId);
        }
        QCOMPARE(got, expected);
    }

    // A service slower than the deadline: the call gives up at the deadline.
    void deadline()
    {
        testsvc::Fault slow;
        // The delay lies beyond both the 4000 ms deadline and the 4500 ms limit below. A call that
        // waited for the answer would take at least 4600 ms and fail the check, while the lower
        // limit of 3900 ms catches one that gives up too early.
        slow.delayMs = 4600;
        service->state().setFault("Ping", slow);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            callPing(channel);
            QFAIL("no exception");
        } catch (const GRPCException& e) {
            const auto took = std::chrono::steady_clock::now() - t0;
            QCOMPARE(grpcStatusCodeName(e.code()), std::string("DEADLINE_EXCEEDED"));
            QVERIFY(took >= 3900ms);
            QVERIFY(took < 4500ms);
            // The exception alone supplies these fields: the record is written after the call has
            // ended, and the test adds nothing but the message.
            const auto rec = logged([&](flog::record& r) { r << e; });
            QCOMPARE(rec.field("timeout"), QStringLiteral("4000 ms"));
            QCOMPARE(rec.field("code"), QStringLiteral("DEADLINE_EXCEEDED"));
            QCOMPARE(rec.field("exceptionType"), QStringLiteral("GRPCException"));
            QCOMPARE(rec.field("reqId"), QString::fromStdString(e.requestId()));
        }
    }

    void unreachableService()
    {
        auto nowhere = clientChannel("127.0.0.1:" + std::to_string(unusedLoopbackPort()));
        try {
            // The short deadline keeps the test from waiting the usual 4 s.
            callPing(nowhere, 500ms);
            QFAIL("no exception");
        } catch (const GRPCException& e) {
            // Which code arrives depends on timing: the connection attempt may be reported as
            // failed, or the deadline may pass while the call still waits for the channel.
            QVERIFY2(e.code() == grpc::StatusCode::UNAVAILABLE || e.code() == grpc::StatusCode::DEADLINE_EXCEEDED,
                grpcStatusCodeName(e.code()).c_str());
        }
    }

    // A quitting client cancels what is in flight: a call that waits for an
    // unreachable service ends at once rather than at its deadline, and a
    // call made after the cancel never reaches the service.
    void cancelledCalls()
    {
        auto nowhere = clientChannel("127.0.0.1:" + std::to_string(unusedLoopbackPort()));
        CallCanceller calls;
        // No gRPC status is -1, so a thread that never stored a result cannot be taken for one
        // that did.
        std::atomic<int> code { -1 };
        std::atomic<qint64> tookMs { -1 };
        std::vector<std::thread> threads;
        const JoinAll joinAll { calls, threads };
        threads.emplace_back([&] {
            QElapsedTimer t;
            t.start();
            try {
                callPing(nowhere, 20s, &calls);
                code = int(grpc::StatusCode::OK);
            } catch (const GRPCException& e) {
                code = e.code();
            }
            tookMs = t.elapsed();
        });
        // The count rises once the call has registered with the canceller. Without this wait the
        // cancel could come first, and the test would not cover a call in flight.
        QTRY_COMPARE(calls.calls(), 1);
        QTest::qWait(300); // well inside the wait for the channel
        calls.cancelAll();
        // Joining first makes sure that code and tookMs hold their final values when they are
        // read.
        threads.front().join();
        QCOMPARE(grpcStatusCodeName(code), std::string("CANCELLED"));
        // Far below the 20 s deadline, so a call that merely ran out of time could not pass.
        QVERIFY2(tookMs < 5000, qPrintable(QString::number(tookMs)));
        QCOMPARE(calls.calls(), 0);

        try {
            // This channel leads to a running service, so CANCELLED can only come from the
            // canceller, which stays cancelled after cancelAll(). The earlier ping went to the
            // dead port, hence no Ping at all may be recorded here.
            callPing(channel, 4s, &calls);
            QFAIL("a call after the cancel went through");
        } catch (const GRPCException& e) {
            QCOMPARE(grpcStatusCodeName(e.code()), std::string("CANCELLED"));
        }
        QVERIFY(service->state().requests("Ping").empty());
    }

    // Calls start and end on several threads while the cancel comes: some are
    // in flight, some register just after it. Each thread's next call fails
    // with CANCELLED, and none waits for a deadline. A thread ends at its
    // first call that began after the cancel, whatever that call's outcome,
    // so a call that the cancel misses fails the test instead of keeping
    // its thread calling for ever.
    void cancelRacesWithCallsOnManyThreads()
    {
        CallCanceller calls;
        std::atomic<int> done { 0 };
        std::atomic<int> missed { 0 };
        std::vector<std::thread> threads;
        const JoinAll joinAll { calls, threads };
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                for (;;) {
                    // Must be read before the call. If a cancel comes while a ping is completing
                    // successfully, this is still false and the thread goes round once more; the
                    // next call then has to fail. Read after the call, it would count that ping as
                    // missed.
                    const bool afterCancel = calls.cancelled();
                    try {
                        callPing(channel, 20s, &calls);
                    } catch (const GRPCException& e) {
                        // Leaves the loop without touching the missed count. A failure with
                        // another code falls through to the check below.
                        if (e.code() == grpc::StatusCode::CANCELLED)
                            break;
                    }
                    if (afterCancel) {
                        ++missed;
                        break;
                    }
                }
                // Reached by both ways out of the loop, so a count of 4 means that all threads
                // have stopped calling.
                ++done;
            });
        }
        // At least 21 pings must have arrived, so the cancel meets threads that are busy calling
        // rather than just starting.
        QTRY_VERIFY(service->state().requests("Ping").size() > 20);
        QElapsedTimer t;
        t.start();
        calls.cancelAll();
        // The wait is half the calls' deadline of 20 s, so a call that sat out its deadline after
        // the cancel would show up as a failure here.
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), 4, 10000);
        QCOMPARE(missed.load(), 0);
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        // Each call that registered must also have been taken off again, including those that
        // raced with the cancel.
        QCOMPARE(calls.calls(), 0);
    }

    // The channel checks the server's certificate against what we trust.
    void serverCertificates_data()
    {
        // cert selects the certificate the service presents, target is the host the client dials,
        // without the port. The first two rows use one certificate, which therefore has to be
        // valid for both the address and the name.
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("test CA, by IP") << "server"
                                        << "127.0.0.1" << true;
        QTest::newRow("test CA, by name") << "server"
                                          << "localhost" << true;
        QTest::newRow("ECDSA key") << "server-ecdsa"
                                   << "127.0.0.1" << true;
        QTest::newRow("another CA") << "wrong-ca-server"
                                    << "127.0.0.1" << false;
        QTest::newRow("another name") << "wrong-name"
                                      << "127.0.0.1" << false;
        QTest::newRow("expired") << "expired"
                                 << "127.0.0.1" << false;
    }

    void serverCertificates()
    {
        QFETCH(QString, cert);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        // A second service beside the one from init(), with its own port and request list. The
        // address is put together by hand because the host part varies by row.
        testsvc::TestService other(cert.toStdString());
        other.addDemoWorld();
        auto ch = clientChannel(target.toStdString() + ":" + std::to_string(other.grpcPort()));
        try {
            // Each of the three refused rows waits out the whole deadline, so it is kept short.
            callPing(ch, 1500ms);
            QVERIFY(accepted);
        } catch (const GRPCException& e) {
            QVERIFY2(!accepted, e.errorMessage().c_str());
            // Calls wait for the channel within their deadline, and a
            // refused handshake never gives them one.
            QCOMPARE(grpcStatusCodeName(e.code()), std::string("DEADLINE_EXCEEDED"));
            QVERIFY(other.state().requests("Ping").empty());
        }
    }

    // Two threads calling at once: ids never repeat, rise within a thread, and
    // together fill one run of the counter.
    void requestIdsAcrossThreads()
    {
        constexpr int perThread = 200;
        std::vector<std::string> a, b;
        // Each thread appends to its own vector, so no lock is needed; only the channel is shared.
        // The vectors are read after both joins.
        auto run = [&](std::vector<std::string>& ids) {
            for (int i = 0; i < perThread; ++i)
                ids.push_back(callPing(channel).first);
        };
        // std::ref is needed because std::thread copies its arguments, and run takes its vector by
        // reference.
        std::thread t1(run, std::ref(a)), t2(run, std::ref(b));
        t1.join();
        t2.join();
        // Takes the number after the first slash: an id ending in "/17" gives 17. This relies on
        // the launch id containing no slash.
        auto counter = [](const std::string& id) { return std::stoul(id.substr(id.find('/') + 1)); };
        std::set<unsigned long> all;
        for (const auto* ids : { &a, &b }) {
            // Only rising is required, not consecutive numbers, since the other thread may draw
            // ids in between.
            for (std::size_t i = 1; i < ids->size(); ++i)
                QVERIFY(counter((*ids)[i]) > counter((*ids)[i - 1]));
            for (const auto& id : *ids)
                all.insert(counter(id));
        }
        QCOMPARE(all.size(), size_t(2 * perThread));
        // With 400 distinct numbers, a span of 400 leaves no gap: 51 to 450 gives 450 - 51 + 1 =
        // 400. The span is compared rather than the numbers themselves, so the run may begin
        // anywhere.
        QCOMPARE(*all.rbegin() - *all.begin() + 1, static_cast<unsigned long>(2 * perThread));
        QCOMPARE(service->state().requests("Ping").size(), size_t(2 * perThread));
    }

    // A stub per call: none outlives its call, and the channel keeps serving.
    void stubPerCallKeepsChannel()
    {
        for (int i = 0; i < 20; ++i)
            callPing(channel);
        // The one owner left is the fixture's own member; a stub that was kept would hold the
        // channel too and raise the count.
        QCOMPARE(channel.use_count(), 1L);
        QCOMPARE(service->state().requests("Ping").size(), size_t(20));
    }

    void codeNames()
    {
        QCOMPARE(grpcStatusCodeName(0), std::string("OK"));
        QCOMPARE(grpcStatusCodeName(16), std::string("UNAUTHENTICATED"));
        QCOMPARE(grpcStatusCodeName(17), std::string("???"));
        QCOMPARE(grpcStatusCodeName(-1), std::string("???"));
        QCOMPARE(replyStatusCodeName(1042), std::string("VERSION_OUTDATED"));
        QCOMPARE(replyStatusCodeName(1234), std::string());
        QVERIFY(!isReplyErrorCode(999));
        QVERIFY(isReplyErrorCode(1000));
    }
};

QTEST_GUILESS_MAIN(TestGrpcHelpers)
#include "test_grpc_helpers.moc"
