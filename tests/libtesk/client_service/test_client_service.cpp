// The meeting-service client against our test meeting service on loopback:
// launch links, joining, chat, permissions, room and host changes, fatal
// errors, shutdown — and no access token in any log record of all of it.
#include "../support/log_capture.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"
#include "models/chat_model.h"
#include "models/meeting_room.h"
#include "models/meeting_room_model.h"
#include "models/user.h"
#include "models/user_model.h"
#include "qml/qml_registration.h"
#include "service/client_service.h"
#include "stream/stream_manager.h"
#include "testsvc/event_worker.h"
#include "testsvc/test_service.h"

#include <grpc/support/log.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Bytes whose Base64 form holds '+', '/' and '=': the characters a web page
// percent-encodes in a query.
const QByteArray kAwkwardToken = QByteArray("\xfb\xef\xbe\xff\xff\xff"
                                            "carol",
    11);
// Plain ASCII bytes, so tests that are not about token encoding use this one by default. It is
// also in the token list that cleanupTestCase searches the logs for.
const QByteArray kAliceToken = "alice-token";

// Standard Base64 with its '+', '/' and '=' left as they are, for rows that put the token into a
// query without percent-encoding.
QString b64(const QByteArray& token)
{
    return QString::fromLatin1(token.toBase64());
}

// Builds a launch link to the loopback service. The token's Base64 is percent-encoded, so its
// padding '=' travels as %3D and cannot be confused with the query's own separators.
QString link(int port, const QString& room, const QByteArray& token = kAliceToken)
{
    // The port is filled in first and takes %1. Room and token then go in together in one pass, so
    // a '%' followed by a digit inside the room cannot be mistaken for a place marker.
    return QStringLiteral("https://127.0.0.1:%1/?roomid=%2&token=%3")
        .arg(port)
        .arg(room, QString::fromLatin1(token.toBase64().toPercentEncoding()));
}

// Collects copies of the frames of one kind, connection by connection. The result follows the
// order of the connections and not strictly the time of arrival, which matters to callers that
// look at front() or back().
std::vector<testsvc::ReceivedFrame> framesOf(testsvc::TestService& svc, const std::string& kind)
{
    std::vector<testsvc::ReceivedFrame> out;
    for (const auto& c : svc.events().connections())
        for (const auto& f : c.frames)
            if (f.kind == kind)
                out.push_back(f);
    return out;
}

// The models, the stream manager and the client as the application object
// holds them, in the same order.
struct Client {
    // The service gets pointers to the two models, so they are declared before it: members are
    // destroyed in reverse order, and the service is gone while users and rooms still exist.
    UserModel users;
    MeetingRoomModel rooms;
    StreamManager streams;
    std::unique_ptr<ClientService> service;

    // The service is created in the body, when the models it points to are fully built. It starts
    // disabled and without a link, so a test decides when traffic begins.
    Client() { service = std::make_unique<ClientService>(&rooms, &users); }
    ~Client()
    {
        // Shutdown finishes asynchronously when a connection is open, so the destructor starts it
        // and then runs the event loop until it is complete. A test that has already shut the
        // service down can still end here, since a second call completes at once without a second
        // signal.
        service->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(service->isShutdownComplete(), 5000);
    }
};

// Records are never cleared: the last test scans all of them for tokens.
std::size_t recordCount()
{
    // Tests take this count as a mark before an action and later look only at records from that
    // index on, which keeps earlier tests' records out of the result.
    return LogCapture::instance().records().size();
}

// Keeps the main thread busy, taking in nothing, until the event stream has
// read a welcome frame sent now with `marker` as its engine version: the
// stream hands on what came before a welcome first, so by then everything
// the service sent earlier waits for the main thread. False when that takes
// longer than a minute.
bool busyUntilTheStreamReadAll(testsvc::TestService& svc, const std::string& marker)
{
    // The marker travels as the status message of a welcome reply and shows up again in the
    // client's log as the field engine_version. That log record is the sign that the stream has
    // read this far.
    clientService::TCPServerEvent welcome;
    welcome.mutable_replyinfo()->set_statuscode(common::WELCOME);
    welcome.mutable_replyinfo()->set_statusmessage(marker);
    svc.events().sendRawToAll(testsvc::frameEvent(welcome));
    // Searches the records of the whole run, not just new ones. A marker must therefore be unique
    // across all tests, or an old record would end the wait too early.
    const auto read = [&marker] {
        for (const auto& r : LogCapture::instance().withMessage("received welcome msg from engine"))
            if (r.field("engine_version") == QString::fromStdString(marker))
                return true;
        return false;
    };
    // The wait sleeps the thread instead of using QTest::qWait, which would run the event loop and
    // deliver the very events that are meant to pile up.
    QElapsedTimer busy;
    busy.start();
    while (!read() && busy.elapsed() < 60000)
        QThread::msleep(5);
    // Asked once more after the loop, so a frame read just as the minute ran out still counts as
    // success.
    return read();
}

// The messages of every list, in order.
QList<ChatMsgInfo> handedOn(const QSignalSpy& lists)
{
    // Flattens the spy's signals into one sequence: lists of 2 and 3 messages give 5 in the order
    // they were emitted. Tests can thus check the content apart from how it was split into lists.
    QList<ChatMsgInfo> all;
    for (const auto& args : lists)
        all += args.at(0).value<QList<ChatMsgInfo>>();
    return all;
}

// Compares the whole message, not a part of it, and looks once without waiting. It suits records
// written before the checked call returned; anything logged later from another thread could be
// missed.
bool loggedSince(std::size_t from, const std::string& message)
{
    const auto records = LogCapture::instance().records();
    for (std::size_t i = from; i < records.size(); ++i)
        if (records[i].message == message)
            return true;
    return false;
}

} // namespace

// Each test function and each data row runs against its own service, made in init() and dropped in
// cleanup(). The log records are the one thing shared by all of them: they pile up over the run,
// tests tell theirs apart by a mark, and cleanupTestCase() finally reads the lot. A test that uses
// a new token has to add it to the list there.
class TestClientService : public QObject {
    Q_OBJECT

    std::unique_ptr<testsvc::TestService> svc;

private slots:
    void initTestCase()
    {
        // Asked for before any client exists, because the token scan at the end can only judge
        // records that were captured.
        LogCapture::instance();
        registerQmlTypes();
    }

    // Qt Test calls this before every data row as well as every plain test, so request counts,
    // faults and the minimum version set by one row do not reach the next.
    void init()
    {
        svc = std::make_unique<testsvc::TestService>();
        svc->addDemoWorld();
        // Carol is known by her token only and shows up in a room once somebody logs in with it.
        // That is why joinFillsModelsAndUpstream finds two users in room-1, alice and guest, and
        // not three.
        testsvc::Participant carol;
        carol.userId = "carol";
        carol.displayName = "Carol Example";
        carol.rooms = { "room-1" };
        svc->state().addToken(kAwkwardToken.toStdString(), carol);
        // The guest is present without a client of his own and sits in both rooms, so a test finds
        // a second user there before and after a room change.
        testsvc::Participant fake;
        fake.userId = "guest";
        fake.displayName = "Guest";
        fake.fake = true;
        fake.rooms = { "room-1", "room-2" };
        svc->state().addParticipant(fake);
    }

    // A test's Client is a local variable and has finished its shutdown by now, so the client goes
    // first and the service after it.
    void cleanup() { svc.reset(); }

    // The column "before" is a link set ahead of the tested one, empty for none. The columns from
    // "host" to "target" describe the client afterwards, so for a refused link they show what was
    // kept, and "record" is the log message expected.
    void linkParsing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("record");

        // This token appears in no other test, so if the final scan finds it, the leak came from
        // parsing links.
        const QString t = b64("secret-one");
        // A link without a port gets 1100, which the target then spells out as svc.test:1100.
        QTest::newRow("no port") << ""
                                 << "https://svc.test/?roomid=r1&token=" + t << true << "svc.test" << 1100 << "r1"
                                 << true << "svc.test:1100"
                                 << "parsing url";
        // roomId stands first in the query and still loses, so the spelling decides and not the
        // position.
        QTest::newRow("roomid wins over roomId") << ""
                                                 << "https://svc.test:7/?roomId=r2&roomid=r1&token=" + t << true
                                                 << "svc.test" << 7 << "r1" << true << "svc.test:7"
                                                 << "parsing url";
        QTest::newRow("roomId alone") << ""
                                      << "https://svc.test:7/?roomId=r2&token=" + t << true << "svc.test" << 7 << "r2"
                                      << true << "svc.test:7"
                                      << "parsing url";
        // A missing room does not make the service invalid: the link is accepted, and
        // validService() is true with an empty room id.
        QTest::newRow("no room") << ""
                                 << "https://svc.test:7/?token=" + t << true << "svc.test" << 7 << "" << true
                                 << "svc.test:7"
                                 << "parsing url";
        // Refused with nothing set before, so the client keeps its initial values: no host, port
        // 0, and a target that is just ":0".
        QTest::newRow("no host") << ""
                                 << "https:///join?roomid=r1&token=" + t << false << "" << 0 << "" << false << ":0"
                                 << "service url cannot be used - will not change anything";
        QTest::newRow("local file") << ""
                                    << "file:///join?roomid=r1&token=" + t << false << "" << 0 << "" << false << ":0"
                                    << "service url cannot be used - will not change anything";
        // host() gives the bare address, while the target needs the brackets back: without them
        // the colon before the port could not be told from those of the address.
        QTest::newRow("IPv6 literal") << ""
                                      << "https://[::1]:1100/?roomid=r1&token=" + t << true << "::1" << 1100 << "r1"
                                      << true << "[::1]:1100"
                                      << "parsing url";
        // host() keeps the readable name, while the target carries the ASCII form that name lookup
        // works with.
        QTest::newRow("unicode host") << "" << QString::fromUtf8("https://bücher.de/?roomid=r1&token=") + t << true
                                      << QString::fromUtf8("bücher.de") << 1100 << "r1" << true
                                      << "xn--bcher-kva.de:1100"
                                      << "parsing url";
        // The query value %25%25 stands for two percent signs. Neither is a Base64 character, so
        // decoding skips both and leaves an empty token, which gets the whole link refused.
        QTest::newRow("token decodes to nothing")
            << ""
            << "https://svc.test/?roomid=r1&token=%25%25" << false << "" << 0 << "" << false << ":0"
            << "service url contains an invalid token - will not change anything";
        // 'z' is not a hex digit, so this value decodes to no bytes at all. The record differs
        // from the Base64 one and shows which parameter was at fault.
        QTest::newRow("hex token decodes to nothing")
            << ""
            << "https://svc.test/?roomid=r1&tokenhex=zz" << false << "" << 0 << "" << false << ":0"
            << "service url contains an invalid token (hex) - will not change anything";
        // The port is far above 65535, the highest there is, so QUrl itself already counts the
        // link as invalid.
        QTest::newRow("invalid url") << ""
                                     << "https://svc.test:99999999/?roomid=r1&token=" + t << false << "" << 0 << ""
                                     << false << ":0"
                                     << "service url is not valid - will not change anything";
        // The starting link of the last three rows, which test a change from a known service and
        // not a first link.
        const QString first = "https://svc.test/?roomid=r1&token=" + t;
        // Host, port and room are equal and only the token differs. The change is refused, and
        // serviceUrl() must go on returning the first link.
        QTest::newRow("token-only change refused")
            << first << "https://svc.test/?roomid=r1&token=" + b64("secret-two") << false << "svc.test" << 1100 << "r1"
            << true << "svc.test:1100"
            << "aborting change of service url due to no change other than token";
        // The second link has no token at all. This is accepted because one is already known for
        // the service, so a room can be changed without handing the token over again.
        QTest::newRow("new room keeps the known token")
            << first << "https://svc.test/?roomid=r2" << true << "svc.test" << 1100 << "r2" << true << "svc.test:1100"
            << "parsing url";
        // An empty link is a valid change and not an error: it resets host, port, room and target
        // to their initial values and is announced like other changes.
        QTest::newRow("empty link clears") << first << "" << true << "" << 0 << "" << false << ":0"
                                           << "parsing url";
    }

    // With the client disabled nothing goes out, so links to hosts that do
    // not exist are fine here.
    void linkParsing()
    {
        QFETCH(QString, before);
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, room);
        QFETCH(bool, valid);
        QFETCH(QString, target);
        QFETCH(QString, record);

        Client c;
        if (!before.isEmpty())
            c.service->setServiceUrl(QUrl(before));
        // The spy and the mark come after the "before" link, so neither counts the signal and the
        // records which that one caused.
        QSignalSpy changed(c.service.get(), &ClientService::serviceUrlChanged);
        const std::size_t mark = recordCount();
        const QUrl url(link);
        c.service->setServiceUrl(url);

        QCOMPARE(changed.count(), accepted ? 1 : 0);
        // A refused link must leave the old one in place, or an empty QUrl if there was none.
        QCOMPARE(c.service->serviceUrl(), accepted ? url : QUrl(before));
        QCOMPARE(c.service->host(), host);
        QCOMPARE(c.service->port(), port);
        QCOMPARE(c.service->roomId(), room);
        QCOMPARE(c.service->validService(), valid);
        QCOMPARE(c.service->grpcTarget(), target);
        QVERIFY2(loggedSince(mark, record.toStdString()), qPrintable(record));
        QCOMPARE(c.service->state(), ClientService::Disconnected);

        // The same link again is no news at all.
        const std::size_t again = recordCount();
        changed.clear();
        // Sets what the client holds now and not the row's link, so the check also works for
        // refused rows. A "before" link that was kept is set again here, and where nothing was
        // kept it is the empty link.
        c.service->setServiceUrl(c.service->serviceUrl());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(recordCount(), again);
    }

    // Destroyed without a shutdown: an error only for a client that ran a
    // service (a second start that only hands its link over never does).
    void destructionWithoutShutdown_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("never started") << false;
        QTest::newRow("connected") << true;
    }

    void destructionWithoutShutdown()
    {
        QFETCH(bool, started);
        const std::size_t mark = recordCount();
        {
            // The parts are built by hand, since the Client struct would shut the service down in
            // its destructor and hide what is tested here.
            UserModel users;
            MeetingRoomModel rooms;
            ClientService service(&rooms, &users);
            service.setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
            // A link alone does not start anything. Only the enabled client reaches the service,
            // and only that row expects the error record.
            if (started) {
                service.setEnabled(true);
                QTRY_COMPARE_WITH_TIMEOUT(service.state(), ClientService::Connected, 8000);
            }
        }
        // Looked for after the inner block, when the destructor has run. The comparison covers
        // both directions: the record must be there for a started client and must be absent
        // otherwise.
        QCOMPARE(loggedSince(mark, "ClientService was destroyed before correctly shutting down"), started);
    }

    // The service knows only the exact token bytes: logging in proves them.
    void tokenForms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("Base64") << "token=" + b64(kAliceToken) << "alice" << kAliceToken;
        // In form data a '+' can stand for a space. Read that way here, the token would lose bytes
        // and the login would fail.
        QTest::newRow("Base64 with + and / as they are") << "token=" + b64(kAwkwardToken) << "carol" << kAwkwardToken;
        QTest::newRow("Base64 percent-encoded")
            << "token=" + QString::fromLatin1(kAwkwardToken.toBase64().toPercentEncoding()) << "carol" << kAwkwardToken;
        QTest::newRow("hex") << "tokenhex=" + QString::fromLatin1(kAwkwardToken.toHex()) << "carol" << kAwkwardToken;
        // The two parameters hold tokens of different users, so the user id after login tells
        // which of them was taken.
        QTest::newRow("token wins over tokenhex")
            << "token=" + b64(kAliceToken) + "&tokenhex=" + QString::fromLatin1(kAwkwardToken.toHex()) << "alice"
            << kAliceToken;
    }

    void tokenForms()
    {
        QFETCH(QString, query);
        QFETCH(QString, userId);

        Client c;
        // Enabled before there is a link, while most tests do it the other way round. The order
        // does not matter: connecting begins as soon as both are given.
        c.service->setEnabled(true);
        c.service->setServiceUrl(
            QUrl(QStringLiteral("https://127.0.0.1:%1/?roomid=room-1&").arg(svc->grpcPort()) + query));
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QVERIFY(c.service->self());
        // The id comes from the service's answer, so it shows which participant the sent token
        // bytes belonged to.
        QCOMPARE(c.service->self()->id(), userId);
        QCOMPARE(c.service->errorCode(), ServiceError::NoError);
    }

    void disabledClientStaysSilent()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        // The link must be a usable one, otherwise the silence checked below would prove nothing
        // about the disabled state.
        QVERIFY(c.service->validService());
        QTest::qWait(400); // longer than the first room-list poll
        QVERIFY(svc->state().requests().empty());
        QCOMPARE(c.service->state(), ClientService::Disconnected);
    }

    void joinFillsModelsAndUpstream()
    {
        Client c;
        // Watches from before the start, so it sees the two changes expected below: Disconnected
        // to Connecting and Connecting to Connected.
        QSignalSpy states(c.service.get(), &ClientService::stateChanged);
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        // Checked without running the event loop: enabling a client with a valid link changes the
        // state within the call.
        QCOMPARE(c.service->state(), ClientService::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QCOMPARE(states.count(), 2);

        QTRY_COMPARE(c.users.size(), 2);
        QVERIFY(c.users.getUserById("guest"));
        User* self = c.users.getUserById("alice");
        QVERIFY(self && self->self());
        // Compares pointers: the service hands out the object in the user model and not a copy, so
        // removing that user must also clear self().
        QCOMPARE(c.service->self(), self);
        QCOMPARE(c.rooms.currentRoomId(), QString("room-1"));
        QTRY_VERIFY(c.rooms.room());
        QCOMPARE(c.rooms.room()->name(), QString("Room One"));
        QCOMPARE(c.streams.upstreamId(), QUrl("https://127.0.0.1:4433/alice-cam"));

        // The own participant gone: no upstream to announce any more.
        c.users.userLeft("alice");
        // The cast gives nullptr the type of self(), which the comparison macro needs to compare
        // both sides as the same type.
        QTRY_COMPARE(c.service->self(), static_cast<User*>(nullptr));
        QCOMPARE(c.streams.upstreamId(), QUrl());
    }

    void chatBothWays()
    {
        Client c;
        const std::size_t mark = recordCount();
        // There is no link yet, so nothing could carry the message. The call reports that by
        // returning false and does not queue the text for later.
        QVERIFY(!c.service->sendChat("too early"));
        QVERIFY(loggedSince(mark, "sendChat call cannot be issued due to lack of grpc service"));

        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        // Waits for the own user and not just for the connection, because the request below must
        // name alice as its sender.
        QTRY_VERIFY_WITH_TIMEOUT(c.service->self(), 8000);
        QSignalSpy status(c.service.get(), &ClientService::sendChatStatus);
        QList<ChatMsgInfo> received;
        connect(c.service.get(), &ClientService::newChatMsgs, this,
            [&received](const QList<ChatMsgInfo>& msgs) { received += msgs; });

        QVERIFY(c.service->sendChat("hello room"));
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), true);
        // The return value of sendChat only says that the call was issued. The signal brings the
        // outcome, and by then the request has been recorded by the service.
        const auto sent = svc->state().requests("ChatSend");
        QCOMPARE(sent.size(), std::size_t(1));
        common::ChatSendRequest req;
        QVERIFY(req.ParseFromString(sent.front().body));
        QCOMPARE(req.chatmessage().sender(), std::string("alice"));
        QCOMPARE(req.chatmessage().receiver(0), std::string("room-1"));
        QCOMPARE(req.chatmessage().text(), std::string("hello room"));
        // The service hands every message to the whole room, us included.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).text, QString("hello room"));

        // Goes straight into the event stream, past ChatSend, and so stands for a message that
        // another participant wrote.
        common::ChatMessage other;
        other.set_id("m-2");
        other.set_sender("guest");
        other.add_receiver("room-1");
        other.set_text("hi alice");
        svc->events().chat("room-1", other.SerializeAsString());
        QTRY_COMPARE(received.size(), 2);
        const ChatMsgInfo info = received.at(1);
        QCOMPARE(info.sender, QString("guest"));
        QCOMPARE(info.text, QString("hi alice"));
    }

    // While the main thread is busy, messages gather; they go on as one list
    // in their order once it is free, however many reads they came in.
    void chatGatheredWhileBusyGoesOnAsOneList()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QSignalSpy lists(c.service.get(), &ClientService::newChatMsgs);
        // The service is synced after messages 29, 59 and so on up to 299, which makes ten batches
        // of 30.
        for (int i = 0; i < 300; ++i) {
            common::ChatMessage msg;
            msg.set_id("flood-" + std::to_string(i));
            msg.set_sender("guest");
            msg.set_text(std::to_string(i));
            svc->events().chat("room-1", msg.SerializeAsString());
            // Written in batches, so they come in many reads.
            if (i % 30 == 29)
                svc->events().sync();
        }
        // The test has not run the event loop since the spy was made, so an empty spy afterwards
        // shows that the stream's thread emits nothing by itself.
        QVERIFY(busyUntilTheStreamReadAll(*svc, "after the flood"));
        QVERIFY(lists.isEmpty());
        // Waits for the number of messages and not of lists. If they came in several lists, the
        // content would still be checked first and the list count would fail at the end.
        QTRY_COMPARE_WITH_TIMEOUT(handedOn(lists).size(), 300, 10000);
        const QList<ChatMsgInfo> all = handedOn(lists);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(all.at(i).text, QString::number(i));
        QCOMPARE(lists.size(), 1);
    }

    // Heavy messages gathered behind a busy main thread: each text cut on
    // the event stream's thread, and only the newest that the chat could
    // keep by their weight wait for it.
    void heavyChatGathersWithinTheChatsWeight()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QSignalSpy lists(c.service.get(), &ClientService::newChatMsgs);
        const int sent = 500;
        for (int i = 0; i < sent; ++i) {
            common::ChatMessage msg;
            // Counting from 1000 keeps the ids equally long, heavy-1000 to heavy-1499, so all
            // messages are alike except for the number.
            msg.set_id("heavy-" + std::to_string(1000 + i));
            msg.set_sender("guest");
            msg.set_text(std::string(2 * kMaxChatMsgChars, 'a'));
            svc->events().chat("room-1", msg.SerializeAsString());
        }
        QVERIFY(busyUntilTheStreamReadAll(*svc, "after the heavy flood"));
        QTRY_VERIFY_WITH_TIMEOUT(!lists.isEmpty(), 10000);
        // All of it gathered: one list, the newest that fit.
        QCOMPARE(lists.size(), 1);
        // Starts below the first index, so that message 0 would also pass the check for rising
        // numbers.
        int last = -1;
        for (const auto& args : lists) {
            const auto msgs = args.at(0).value<QList<ChatMsgInfo>>();
            qint64 weight = 0;
            for (const ChatMsgInfo& msg : msgs) {
                // The text was sent at twice the limit. What is left is one character less than
                // the limit plus an ellipsis, so the cut text is exactly kMaxChatMsgChars long.
                QCOMPARE(msg.text, QString(kMaxChatMsgChars - 1, QLatin1Char('a')) + QChar(0x2026));
                // Skips the six characters of "heavy-" and takes off the offset: heavy-1007 gives
                // 7.
                const int n = msg.id.mid(6).toInt() - 1000;
                // Rising and not necessarily starting at 0, since the oldest messages are expected
                // to be dropped.
                QVERIFY2(n > last, qPrintable(msg.id));
                last = n;
                weight += msg.weight();
            }
            // Upper bound first. The check after it adds the weight of one more such message and
            // must exceed the limit, so together they catch both keeping too much and dropping too
            // much.
            QVERIFY2(weight <= kMaxChatBytes, qPrintable(QString::number(weight)));
            // One more would not have fit.
            QVERIFY(weight + msgs.first().weight() > kMaxChatBytes);
        }
        // The newest message, number 499, must have survived: room is made by dropping from the
        // old end.
        QCOMPARE(last, sent - 1);
    }

    // A message after a quiet spell goes on at once; after a hand-on of many
    // (a chat that got busy), the next waits, up to a second.
    void busyChatIsHandedOnLessOften()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QSignalSpy lists(c.service.get(), &ClientService::newChatMsgs);
        // Uses the id as the text too, so a received message can be recognised by its text alone.
        const auto send = [this](const std::string& id) {
            common::ChatMessage msg;
            msg.set_id(id);
            msg.set_sender("guest");
            msg.set_text(id);
            svc->events().chat("room-1", msg.SerializeAsString());
        };
        send("quiet");
        QTRY_COMPARE(lists.size(), 1);
        // Lets the short pause after a single message pass. The thread sleeps, so nothing is
        // handed on meanwhile.
        QThread::msleep(200);
        for (int i = 0; i < 30; ++i)
            send("busy-" + std::to_string(i));
        // Gathered behind the busy main thread: one hand-on of 30, at once
        // since the last was long enough ago.
        QVERIFY(busyUntilTheStreamReadAll(*svc, "after the busy spell"));
        QTRY_COMPARE(lists.size(), 2);
        QCOMPARE(lists.at(1).at(0).value<QList<ChatMsgInfo>>().size(), 30);
        // Started after the list of 30 was noticed, which is a little after it was handed on.
        QElapsedTimer waited;
        waited.start();
        send("next");
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 3, 5000);
        // The limit lies below the full second because the timer started late: if the hand-on was
        // noticed 50 ms after it happened, only about 950 ms of the wait are left to measure.
        QVERIFY2(waited.elapsed() >= 900, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(lists.at(2).at(0).value<QList<ChatMsgInfo>>().at(0).text, QString("next"));
    }

    // Messages gathered before the connection ended never reach the chat
    // that the end emptied.
    void chatOfAnEndedConnectionStaysOut()
    {
        Client c;
        // Declared after the client and thus destroyed before it, while the user model it points
        // to still exists. Its destruction also ends the two connections made next.
        ChatModel chat(&c.users);
        connect(c.service.get(), &ClientService::newChatMsgs, &chat, &ChatModel::addChatMsgs);
        // The same wiring empties the chat when the connection changes. A message handed on after
        // that would stay visible, which is the case this test rules out.
        connect(c.service.get(), &ClientService::connectedChanged, &chat, &ChatModel::clearMsgs);
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        for (int i = 0; i < 20; ++i) {
            common::ChatMessage msg;
            msg.set_id("old-" + std::to_string(i));
            msg.set_sender("guest");
            msg.set_text("before the drop");
            svc->events().chat("room-1", msg.SerializeAsString());
        }
        // The messages and then the end of the connection queue up behind the busy main thread.
        QThread::msleep(500);
        // Ends the connections from the service's side, behind the messages already sent. The
        // sleep after it gives the client's stream time to notice before the main thread handles
        // anything.
        svc->events().dropAll();
        QThread::msleep(500);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connecting, 5000);
        // Leaves time for a late hand-on, which would put rows into the chat just emptied.
        QTest::qWait(200);
        QCOMPARE(chat.rowCount(), 0);
        // The new connection is checked as well, because messages left over from the old one could
        // also surface once the client is back.
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QTest::qWait(200);
        QCOMPARE(chat.rowCount(), 0);
        chat.clearMsgs();
        // Runs pending deleteLater calls now, while the models still exist, since returning to the
        // event loop would happen only after they are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void permissionChange()
    {
        Client c;
        const std::size_t mark = recordCount();
        // Emits the model's signal directly, as the service acts on that signal. Without a room
        // the change is logged and dropped.
        emit c.users.modifyUserPermissionFlag("guest", UserPermissionType::Vip, true);
        QVERIFY(loggedSince(mark, "cannot modify permissions because room is invalid"));

        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(c.users.getUserById("guest"), 8000);
        User* guest = c.users.getUserById("guest");
        // The flag must be off at first, or the check at the end would pass without any change.
        QVERIFY(!guest->vip());

        emit c.users.modifyUserPermissionFlag("guest", UserPermissionType::Vip, true);
        // Exactly one request: the change asked for before joining was not kept and sent later.
        QTRY_COMPARE(svc->state().requests("Promote").size(), std::size_t(1));
        clientService::PromoteRequest req;
        QVERIFY(req.ParseFromString(svc->state().requests("Promote").front().body));
        QCOMPARE(req.roomid(), std::string("room-1"));
        QCOMPARE(req.userids(0), std::string("guest"));
        QCOMPARE(int(req.permission()), int(common::VIP));
        QCOMPARE(int(req.action()), int(clientService::ALLOW));
        // The change comes back through the event stream.
        QTRY_VERIFY(c.users.getUserById("guest") && c.users.getUserById("guest")->vip());
    }

    void roomChangeClosesWithLeavingAndJoinsTheNewRoom()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QSignalSpy roomChanged(c.service.get(), &ClientService::roomIdChanged);
        QTRY_COMPARE(svc->state().requests("RoomList").size(), std::size_t(1));

        // The same link without a token: the known one stays.
        c.service->setServiceUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/?roomid=room-2").arg(svc->grpcPort())));
        // The next three checks run without the event loop in between. The new room is announced
        // and the old room's users are gone by the time setServiceUrl returns.
        QCOMPARE(roomChanged.count(), 1);
        QCOMPARE(c.rooms.currentRoomId(), QString("room-2"));
        QCOMPARE(c.users.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);

        const auto closes = framesOf(*svc, "close");
        QCOMPARE(closes.size(), std::size_t(1));
        QCOMPARE(closes.front().closeReason, int(clientService::LEAVING_ROOM));
        const auto auths = framesOf(*svc, "auth");
        // One login per room, so the room change opened a new event stream and did not reuse the
        // old one.
        QCOMPARE(auths.size(), std::size_t(2));
        QCOMPARE(auths.back().roomId, std::string("room-2"));
        // The gRPC service kept running: no new first room-list poll.
        QTest::qWait(300);
        QCOMPARE(svc->state().requests("RoomList").size(), std::size_t(1));
        QTRY_VERIFY(c.users.getUserById("guest"));
    }

    void hostChangeMovesEverythingToTheNewService()
    {
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);

        testsvc::TestService second;
        second.addDemoWorld();
        // Only the port differs, as both services run on loopback with the same room. That is
        // enough to count as another service.
        c.service->setServiceUrl(QUrl(link(second.grpcPort(), "room-1")));
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QCOMPARE(c.service->port(), second.grpcPort());
        // Unlike a change of room, a change of service makes the client ask for the room list
        // again, this time from the new one.
        QTRY_VERIFY(!second.state().requests("RoomList").empty());
        QCOMPARE(framesOf(second, "auth").size(), std::size_t(1));
        const auto closes = framesOf(*svc, "close");
        // The old service gets a proper goodbye with the same reason as for a change of room, not
        // just a dropped connection.
        QCOMPARE(closes.size(), std::size_t(1));
        QCOMPARE(closes.front().closeReason, int(clientService::LEAVING_ROOM));
    }

    // A minimum version of 0 lets the client pass, so the first two rows fail for their own
    // reason. The last row's value is above the client's version and still fits into an int.
    void fatalErrorsDropTheLink_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("minVersion");
        QTest::addColumn<ServiceError::Code>("code");
        QTest::newRow("unknown token") << "room-1" << QByteArray("not-a-token") << 0
                                       << ServiceError::AuthenticationFailed;
        QTest::newRow("unknown room") << "room-9" << kAliceToken << 0 << ServiceError::InvalidRoom;
        QTest::newRow("outdated client") << "room-1" << kAliceToken << 2000000000 << ServiceError::VersionOutdated;
    }

    void fatalErrorsDropTheLink()
    {
        QFETCH(QString, room);
        QFETCH(QByteArray, token);
        QFETCH(int, minVersion);
        QFETCH(ServiceError::Code, code);
        // Set before the client starts, so that its very first attempt is already refused.
        svc->state().setMinClientVersion(minVersion);

        Client c;
        QSignalSpy errors(c.service.get(), &ClientService::errorCodeChanged);
        const QUrl url(link(svc->grpcPort(), room, token));
        c.service->setEnabled(true);
        c.service->setServiceUrl(url);
        QTRY_COMPARE_WITH_TIMEOUT(c.service->errorCode(), code, 8000);
        // One signal for one failure. Dropping the link afterwards must not reset or repeat the
        // error.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(c.service->serviceUrl(), QUrl());
        QVERIFY(!c.service->validService());
        QTRY_COMPARE(c.service->state(), ClientService::Disconnected);

        // No retries: longer than the event stream's reconnect delay.
        const auto roomInfos = svc->state().requests("RoomInfo").size();
        QTest::qWait(2500);
        QCOMPARE(svc->state().requests("RoomInfo").size(), roomInfos);

        // The same link again is a new link: it is tried once more.
        c.service->setServiceUrl(url);
        // Compares with the earlier count and not a fixed number, since only a further attempt
        // matters here. It also shows that the error does not block the client for good.
        QTRY_VERIFY_WITH_TIMEOUT(svc->state().requests("RoomInfo").size() > roomInfos, 5000);
    }

    // However long the outage, the client is back within a few seconds of
    // the service's return, not at the pace of gRPC's growing backoff.
    void rejoinSoonAfterAnOutage()
    {
        if (!qEnvironmentVariableIsSet("OSTREL_SLOW_TESTS"))
            QSKIP("real time: the outage lasts half a minute (test_client_service_outage)");
        Client c;
        c.service->setEnabled(true);
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);

        svc->goAway();
        // Connecting and not Disconnected: an outage is not a fatal error, so the link stays and
        // the client keeps trying.
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connecting, 15000);
        // The outage itself, long enough for gRPC's default backoff to pass 20 s.
        QTest::qWait(30000);
        QCOMPARE(c.service->state(), ClientService::Connecting);

        svc->comeBack();
        QElapsedTimer back;
        back.start();
        // The timeout is far longer than the five seconds allowed, so a rejoin that is too slow
        // still ends the wait and is reported with its real duration.
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 60000);
        QVERIFY2(back.elapsed() < 5000, qPrintable(QStringLiteral("rejoined after %1 ms").arg(back.elapsed())));
    }

    void nonFatalErrorKeepsTrying()
    {
        // Status code 1030 reaches the client as UnknownError, which is not among the fatal ones:
        // the link stays valid and the attempts go on.
        testsvc::Fault fault;
        fault.statusCode = 1030;
        svc->state().setFault("RoomInfo", fault);
        Client c;
        c.service->setEnabled(true);
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        QTRY_COMPARE_WITH_TIMEOUT(c.service->errorCode(), ServiceError::UnknownError, 8000);
        QVERIFY(c.service->validService());
        // Nothing is set on the client from here on, so it has to get connected by its own
        // retries.
        svc->state().clearFaults();
        // Connected again: the error is over.
        QTRY_COMPARE_WITH_TIMEOUT(c.service->state(), ClientService::Connected, 8000);
        QCOMPARE(c.service->errorCode(), ServiceError::NoError);
    }

    // The reason is the one expected in the close frame, and -1 says that no such frame may
    // arrive.
    void shutdown_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("reason");
        QTest::newRow("connected") << true << false << int(clientService::QUITTING);
        QTest::newRow("for an update") << true << true << int(clientService::CLIENT_UPDATING);
        QTest::newRow("never connected") << false << false << -1;
    }

    void shutdown()
    {
        // The name hides QObject::connect inside this function, so a signal could not be connected
        // here without qualifying the call.
        QFETCH(bool, connect);
        QFETCH(bool, update);
        QFETCH(int, reason);

        auto c = std::make_unique<Client>();
        if (connect) {
            c->service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
            c->service->setEnabled(true);
            QTRY_COMPARE_WITH_TIMEOUT(c->service->state(), ClientService::Connected, 8000);
        }
        // Has to come before shutdown(), because the reason is sent with the closing of the event
        // stream.
        if (update)
            c->service->prepareForUpdate();
        // Made before the call, since a client that was never connected completes within
        // shutdown() and a later spy would miss the signal.
        QSignalSpy completed(c->service.get(), &ClientService::shutdownCompleted);
        c->service->shutdown();
        if (!connect) {
            QCOMPARE(completed.count(), 1);
            QVERIFY(c->service->isShutdownComplete());
        }
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 5000);
        QVERIFY(c->service->isShutdownComplete());
        QCOMPARE(c->service->state(), ClientService::Disconnected);
        // A repeated call is harmless and does not announce the completion a second time.
        c->service->shutdown();
        QCOMPARE(completed.count(), 1);

        const auto closes = framesOf(*svc, "close");
        if (reason < 0) {
            QVERIFY(closes.empty());
        } else {
            // Reads the frames anew on each try, as the service may record the close slightly
            // after the client has reported its completion.
            QTRY_COMPARE(framesOf(*svc, "close").size(), std::size_t(1));
            QCOMPARE(framesOf(*svc, "close").front().closeReason, reason);
        }
    }

    void shutdownWhileRoomInfoHangs()
    {
        testsvc::Fault slow;
        slow.delayMs = 1900;
        svc->state().setFault("RoomInfo", slow);
        Client c;
        c.service->setServiceUrl(QUrl(link(svc->grpcPort(), "room-1")));
        c.service->setEnabled(true);
        // Waits until the call has reached the service, so that shutdown really meets a request in
        // flight.
        QTRY_VERIFY(!svc->state().requests("RoomInfo").empty());
        QElapsedTimer t;
        t.start();
        QSignalSpy completed(c.service.get(), &ClientService::shutdownCompleted);
        c.service->shutdown();
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 5000);
        // A shutdown that waits out the 1900 ms reply still passes. One that took a second and a
        // half longer would not.
        QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
    }

    // gRPC's own messages become our records; the test runs with
    // GRPC_VERBOSITY=info, so info messages reach us too.
    void grpcLogIsRouted_data()
    {
        QTest::addColumn<int>("severity");
        QTest::addColumn<int>("level");
        // gRPC errors are taken one level down and recorded as warnings, while info keeps its
        // level.
        QTest::newRow("error as warning") << int(GPR_LOG_SEVERITY_ERROR) << int(flog::level::warning);
        QTest::newRow("info as info") << int(GPR_LOG_SEVERITY_INFO) << int(flog::level::info);
    }

    void grpcLogIsRouted()
    {
        QFETCH(int, severity);
        QFETCH(int, level);
        Client c;
        const std::size_t mark = recordCount();
        // Logs through gRPC's own function with a made-up file and line, so the fields can be
        // compared with known values.
        gpr_log("probe_file.cc", 42, static_cast<gpr_log_severity>(severity), "%s", "probe message");
        const auto records = LogCapture::instance().records();
        bool found = false;
        for (std::size_t i = mark; i < records.size(); ++i) {
            const auto& r = records[i];
            // gRPC may log messages of its own in the meantime, so only the probe is judged and
            // the rest is skipped.
            if (r.message != "grpc library" || r.field("grpc_msg") != "probe message")
                continue;
            found = true;
            QCOMPARE(r.level, level);
            QCOMPARE(r.field("grpc_file"), QStringLiteral("probe_file.cc"));
            QCOMPARE(r.field("grpc_line"), QStringLiteral("42"));
            QCOMPARE(r.field("obj"), QStringLiteral("<missing>"));
        }
        QVERIFY(found);
    }

    // Every record of every test above, gRPC's own included: the tokens
    // appear in none of their forms.
    void cleanupTestCase()
    {
        const auto records = LogCapture::instance().records();
        // With no records at all, the scan below would pass without having looked at anything.
        QVERIFY(!records.empty());
        QList<QByteArray> forms;
        // Holds the tokens used by the tests above. A token missing here is not searched for,
        // whatever the logs contain.
        for (const QByteArray& token : { kAliceToken, kAwkwardToken, QByteArray("secret-one"), QByteArray("secret-two"),
                 QByteArray("not-a-token") }) {
            // Six forms per token: raw, Base64, percent-encoded Base64, hex in both cases, and
            // Base64 without its padding. The last also finds a token whose trailing '=' was
            // stripped before logging.
            forms << token << token.toBase64() << token.toBase64().toPercentEncoding() << token.toHex()
                  << token.toHex().toUpper()
                  << token.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
        }
        for (const auto& r : records) {
            // Message and fields are joined into one text, so a token is found wherever in the
            // record it stands.
            QByteArray text = QByteArray::fromStdString(r.message);
            for (const auto& f : r.fields)
                text += ' ' + QByteArray::fromStdString(f.name()) + '=' + QByteArray::fromStdString(f.value());
            for (const QByteArray& form : forms)
                QVERIFY2(!text.contains(form), text.constData());
        }
    }
};

// Provides an application object without a GUI. The tests need its event loop, as the client's
// signals and the QTRY macros depend on it.
QTEST_GUILESS_MAIN(TestClientService)
#include "test_client_service.moc"
