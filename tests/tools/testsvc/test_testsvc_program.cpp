// The testsvc program on its own: it says where it listens, serves the demo
// world there over TLS, stops cleanly on SIGTERM, runs the demo room (the
// joining participant's camera on the demo relay, a welcome in the chat), and
// scripts the faults that process tests of a client need (fixed ports across a
// restart, the event address RoomInfo names, a stalled handshake, raw bytes
// after the login).

#include "../support/tool_program.h"
#include "service/grpc_helpers.h"
#include "types/certificates.h"
#include "wire/utils_protobuf.h"

#include "clientService/clientService.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The testsvc program and the ports it names.
class Program : public ToolProgram {
public:
    explicit Program(const QStringList& args)
        : ToolProgram(QStringLiteral(TESTSVC_PROGRAM), args)
    {
    }
    int grpcPort() { return number(QStringLiteral("gRPC listening on 127\\.0\\.0\\.1:(\\d+)")); }
    int eventPort() { return number(QStringLiteral("events listening on 127\\.0\\.0\\.1:(\\d+)")); }
};

std::shared_ptr<grpc::Channel> channelTo(int port)
{
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = readCertificateFiles(caCertificateFiles(true));
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(tls));
}

// Two loopback ports that are free right now.
std::pair<int, int> freePorts()
{
    QTcpServer a, b;
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return { a.serverPort(), b.serverPort() };
}

// A TLS connection to the event port that trusts the test CA.
std::unique_ptr<QSslSocket> eventSocket(int port)
{
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = socket->sslConfiguration();
    tls.setCaCertificates(loadCertificates(caCertificateFiles(true)));
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(
        QStringLiteral("127.0.0.1"), static_cast<quint16>(port), QStringLiteral("events.svc.test"));
    return socket;
}

void logIn(QSslSocket& socket, const std::string& token, const std::string& roomId = "room-1")
{
    clientService::TCPClientEvent login;
    login.mutable_accessinfo()->set_requestid("r/1");
    login.mutable_accessinfo()->set_accesstoken(token);
    login.mutable_userstreamrequest()->set_roomid(roomId);
    QByteArray frame;
    QVERIFY(utils::serializeMsg(frame, login));
    socket.write(frame);
}

// Reads participant updates until `done` holds for one of them, for up to 10 s;
// what arrived after that one stays in `received` for the next call.
bool readUpdatesUntil(
    QSslSocket& socket, QByteArray& received, const std::function<bool(const clientService::UserStreamReply&)>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
        clientService::TCPServerEvent event;
        while (utils::extractMsg(received, event)) {
            if (event.has_userstreamreply() && done(event.userstreamreply()))
                return true;
        }
    }
    return false;
}

} // namespace

class TestTestsvcProgram : public QObject {
    Q_OBJECT

private slots:
    void servesAndStops()
    {
        Program p({ "--min-version", "5" });
        const int port = p.grpcPort();
        QVERIFY2(port > 0, qPrintable(p.out()));
        QCOMPARE(p.number(QStringLiteral("launch link https://127\\.0\\.0\\.1:(\\d+)/")), port);
        QVERIFY(p.out().contains("token=YWxpY2UtdG9rZW4%3D"));

        auto channel = channelTo(port);
        const auto rooms = callRoomList(channel, "alice-token");
        QCOMPARE(rooms.second.rooms().size(), size_t(2));
        QVERIFY_EXCEPTION_THROWN(callRoomInfo(channel, "alice-token", "room-1", 4), ReplyInfoException);
        QVERIFY(p.stop());
    }

    // Fixed ports are used, named by RoomInfo, and taken again by a testsvc
    // started after the first one ended.
    void fixedPortsAcrossARestart()
    {
        const auto [grpcPort, eventPort] = freePorts();
        const QStringList args { "--grpc-port", QString::number(grpcPort), "--event-port", QString::number(eventPort) };
        for (int run = 0; run < 2; ++run) {
            Program p(args);
            QCOMPARE(p.grpcPort(), grpcPort);
            QCOMPARE(p.eventPort(), eventPort);
            const auto info = callRoomInfo(channelTo(grpcPort), "alice-token", "room-1", 999999);
            QCOMPARE(QString::fromStdString(info.second.tcphost()), QStringLiteral("127.0.0.1:%1").arg(eventPort));
            QVERIFY(p.stop());
        }
    }

    void eventAddressOverride()
    {
        Program p({ "--event-host", "events.elsewhere.test:7443" });
        const auto info = callRoomInfo(channelTo(p.grpcPort()), "alice-token", "room-1", 999999);
        QCOMPARE(info.second.tcphost(), std::string("events.elsewhere.test:7443"));
    }

    // TCP is accepted, the TLS handshake never answered.
    void stalledHandshake()
    {
        Program p({ "--stall-handshake" });
        auto socket = eventSocket(p.eventPort());
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QTest::qWait(700);
        QVERIFY(!socket->isEncrypted());
    }

    // After the login the connection gets its welcome and roster, then the
    // raw bytes, then (when asked) its end.
    void rawBytesAfterLogin()
    {
        Program p({ "--after-login", "00000004ffffffff", "--close-after-login" });
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "alice-token");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT(
            (received += socket->readAll(), socket->state() == QAbstractSocket::UnconnectedState), 5000);
        received += socket->readAll();
        QVERIFY(received.endsWith(QByteArray::fromHex("00000004ffffffff")));
        // Everything before the raw bytes is whole frames: welcome and roster.
        QByteArray frames = received.left(received.size() - 8);
        int events = 0;
        clientService::TCPServerEvent event;
        while (utils::extractMsg(frames, event))
            ++events;
        QVERIFY(frames.isEmpty());
        QVERIFY(events >= 2);
    }

    // The participant who joins the demo room is granted its camera on the
    // demo relay, sent up and received back under one URL, and a guest
    // welcomes it in the chat. Without a relay its camera stays off.
    void demoRoomReceivesTheJoiningParticipant_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("cameraUri");
        QTest::newRow("with the demo relay")
            << QStringList { "--demo", "--relay-port", "45678" } << "https://127.0.0.1:45678/alice-cam";
        QTest::newRow("without a relay") << QStringList { "--demo" } << QString();
    }
    void demoRoomReceivesTheJoiningParticipant()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, cameraUri);
        Program p(args);
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "alice-token");

        std::optional<clientService::UserStreamReply> self;
        std::optional<common::ChatMessage> chat;
        QByteArray received;
        QElapsedTimer waited;
        waited.start();
        while (!chat && waited.elapsed() < 10000) {
            socket->waitForReadyRead(100);
            received += socket->readAll();
            clientService::TCPServerEvent event;
            while (utils::extractMsg(received, event)) {
                if (event.has_userstreamreply() && event.userstreamreply().self() && !self)
                    self = event.userstreamreply();
                if (event.has_chatmessage())
                    chat = event.chatmessage();
            }
        }
        QVERIFY(self);
        QVERIFY2(chat, "no welcome in the chat");
        QCOMPARE(chat->sender(), std::string("demo-carla"));
        QVERIFY(QString::fromStdString(chat->text()).contains("Alice Example"));
        QVERIFY(p.match(QStringLiteral("testsvc: demo greeted alice\\n")).hasMatch());

        const auto& streams = self->mediastreams();
        QVERIFY(streams.count("cam"));
        const clientService::Stream& up = streams.at("cam");
        QCOMPARE(up.type(), clientService::VIDEO_FACE);
        QVERIFY(up.upstream());
        QCOMPARE(up.active(), !cameraUri.isEmpty());
        if (cameraUri.isEmpty()) {
            QVERIFY(!streams.count("alice-cam"));
            return;
        }
        QCOMPARE(QString::fromStdString(up.uri()), cameraUri);
        // A screen upstream on the relay too, so the share button can be tried.
        QVERIFY(streams.count("screen"));
        const clientService::Stream& screen = streams.at("screen");
        QCOMPARE(screen.type(), clientService::VIDEO_SCREEN);
        QVERIFY(screen.upstream());
        QVERIFY(screen.active());
        QCOMPARE(QString::fromStdString(screen.uri()), QString(cameraUri).replace("-cam", "-screen"));
        QVERIFY(streams.count("alice-cam"));
        const clientService::Stream& down = streams.at("alice-cam");
        QCOMPARE(down.type(), clientService::VIDEO_FACE);
        QVERIFY(!down.upstream());
        QVERIFY(down.active());
        QCOMPARE(QString::fromStdString(down.uri()), cameraUri);
    }

    // Each room has its own voice server, named by the own audio upstream in
    // that room: the demo guests' voices (on the demo room's server) stay out
    // of the other room.
    void voiceServerPerRoom_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("voiceUri");
        QTest::newRow("demo room") << "room-1"
                                   << "voice://127.0.0.1:9987/alice-voice";
        QTest::newRow("other room") << "room-2"
                                    << "voice://127.0.0.1:9988/alice-voice";
    }
    void voiceServerPerRoom()
    {
        QFETCH(QString, room);
        QFETCH(QString, voiceUri);
        Program p({ "--demo" });
        QVERIFY(p.match(QStringLiteral("testsvc: demo voice server 127\\.0\\.0\\.1:9987\\n")).hasMatch());
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "alice-token", room.toStdString());
        QString uri;
        QByteArray received;
        QVERIFY(readUpdatesUntil(*socket, received, [&uri](const clientService::UserStreamReply& u) {
            if (!u.self() || !u.mediastreams().count("voice"))
                return false;
            uri = QString::fromStdString(u.mediastreams().at("voice").uri());
            return true;
        }));
        QCOMPARE(uri, voiceUri);
    }

    // A guest shares a screen now and then, on the relay like the guests'
    // cameras: the room sees the stream come and go, and the program says so.
    void demoGuestSharesAScreenNowAndThen()
    {
        Program p({ "--demo", "--relay-port", "45678", "--demo-step-ms", "40" });
        QVERIFY(p.match(QStringLiteral("testsvc: demo screens demo-dario-screen\\n")).hasMatch());
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "bob-token");
        const auto sharing = [](const clientService::UserStreamReply& u) {
            const auto& streams = u.mediastreams();
            const auto screen = streams.find("demo-dario-screen");
            return screen != streams.end() && screen->second.type() == clientService::VIDEO_SCREEN
                && screen->second.active() && !screen->second.upstream()
                && screen->second.uri() == "https://127.0.0.1:45678/demo-dario-screen";
        };
        QByteArray received;
        QVERIFY(readUpdatesUntil(*socket, received,
            [&](const clientService::UserStreamReply& u) { return u.userid() == "demo-dario" && sharing(u); }));
        QVERIFY(readUpdatesUntil(*socket, received,
            [&](const clientService::UserStreamReply& u) { return u.userid() == "demo-dario" && !sharing(u); }));
        QVERIFY(p.match(QStringLiteral("testsvc: demo screen shared\\n(.|\\n)*testsvc: demo screen stopped\\n"))
                    .hasMatch());
    }

    // The hostile participants join together once the first participant with
    // a token has joined (here after a delay), each with a camera and a
    // screen live on their own relay; the program says when they are there.
    void hostileParticipantsJoinAfterTheFirstParticipant()
    {
        Program p({ "--demo", "--relay-port", "45678", "--hostile", "3", "--hostile-relay-port", "45679",
            "--hostile-after-ms", "300" });
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        QElapsedTimer sinceLogin;
        sinceLogin.start();
        logIn(*socket, "alice-token");
        const auto hostile = [](const clientService::UserStreamReply& u, const std::string& id) {
            const auto& streams = u.mediastreams();
            const auto camera = streams.find(id + "-cam");
            const auto screen = streams.find(id + "-screen");
            return u.userid() == id && camera != streams.end() && screen != streams.end()
                && camera->second.type() == clientService::VIDEO_FACE && camera->second.active()
                && !camera->second.upstream() && camera->second.uri() == "https://127.0.0.1:45679/" + id + "-cam"
                && screen->second.type() == clientService::VIDEO_SCREEN && screen->second.active()
                && !screen->second.upstream() && screen->second.uri() == "https://127.0.0.1:45679/" + id + "-screen";
        };
        QByteArray received;
        for (const std::string id : { "hostile-01", "hostile-02", "hostile-03" })
            QVERIFY2(readUpdatesUntil(
                         *socket, received, [&](const clientService::UserStreamReply& u) { return hostile(u, id); }),
                id.c_str());
        QVERIFY2(sinceLogin.elapsed() >= 300, qPrintable(QString::number(sinceLogin.elapsed())));
        QVERIFY(p.match(QStringLiteral("testsvc: hostile joined 3\n")).hasMatch());
        QCOMPARE(p.count(QStringLiteral("testsvc: hostile joined")), 1);
    }

    // The flood starts with the first join (here after a delay), numbered
    // lines paced by the clock, not sent in one go; the program says when it
    // began and ended.
    void chatFloodAtItsPace()
    {
        Program p({ "--demo", "--chat-flood", "900", "--chat-flood-rate", "450", "--chat-flood-after-ms", "300" });
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "alice-token");
        QByteArray received;
        QList<qint64> times;
        int expected = 1;
        QElapsedTimer waited;
        waited.start();
        while (times.size() < 900 && waited.elapsed() < 20000) {
            socket->waitForReadyRead(100);
            received += socket->readAll();
            clientService::TCPServerEvent event;
            while (utils::extractMsg(received, event)) {
                if (!event.has_chatmessage() || event.chatmessage().sender() != "demo-dario")
                    continue;
                QCOMPARE(QString::fromStdString(event.chatmessage().text()),
                    QStringLiteral("Flood line %1, nothing to read here either.").arg(expected++));
                times << waited.elapsed();
            }
        }
        QCOMPARE(times.size(), 900);
        // 900 lines at 450 a second take two seconds, less the first tick.
        const qint64 span = times.last() - times.first();
        QVERIFY2(span >= 1500 && span < 10000, qPrintable(QString::number(span)));
        QVERIFY(p.match(QStringLiteral("testsvc: chat flood started\\n(.|\\n)*testsvc: chat flood sent 900\\n"))
                    .hasMatch());
    }

    // A weighty flood: each line is its number and words, filled to the
    // asked size however many digits the number takes.
    void chatFloodLinesOfAGivenSize()
    {
        Program p({ "--demo", "--chat-flood", "12", "--chat-flood-rate", "450", "--chat-flood-text-bytes", "1000003" });
        auto socket = eventSocket(p.eventPort());
        QTRY_VERIFY(socket->isEncrypted());
        logIn(*socket, "alice-token");
        QByteArray received;
        int expected = 1;
        QElapsedTimer waited;
        waited.start();
        while (expected <= 12 && waited.elapsed() < 20000) {
            socket->waitForReadyRead(100);
            received += socket->readAll();
            clientService::TCPServerEvent event;
            while (utils::extractMsg(received, event)) {
                if (!event.has_chatmessage() || event.chatmessage().sender() != "demo-dario")
                    continue;
                const std::string& text = event.chatmessage().text();
                QCOMPARE(text.size(), std::size_t(1000003));
                const std::string head = "Flood line " + std::to_string(expected++) + ", nothing to read here either.";
                QCOMPARE(text.substr(0, head.size()), head);
            }
        }
        QCOMPARE(expected, 13);
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port out of range") << QStringList { "--grpc-port", "70000" };
        QTest::newRow("no hex") << QStringList { "--after-login", "xyz" };
        QTest::newRow("unknown") << QStringList { "--frobnicate" };
        QTest::newRow("empty flood") << QStringList { "--chat-flood", "0" };
        QTest::newRow("flood without a rate") << QStringList { "--chat-flood", "5", "--chat-flood-rate", "x" };
        QTest::newRow("flood lines of no size") << QStringList { "--chat-flood", "5", "--chat-flood-text-bytes", "0" };
        QTest::newRow("flood lines beyond a frame")
            << QStringList { "--chat-flood", "5", "--chat-flood-text-bytes", "16000001" };
        QTest::newRow("hostile without their relay") << QStringList { "--hostile", "3" };
        QTest::newRow("a hostile relay for nobody") << QStringList { "--hostile-relay-port", "45679" };
        QTest::newRow("flood end guest without an id")
            << QStringList { "--chat-flood", "5", "--chat-flood-end-guest", "" };
        QTest::newRow("flood end guest missing") << QStringList { "--chat-flood", "5", "--chat-flood-end-guest" };
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(TESTSVC_PROGRAM, args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("usage:"));
    }
};

QTEST_GUILESS_MAIN(TestTestsvcProgram)
#include "test_testsvc_program.moc"
