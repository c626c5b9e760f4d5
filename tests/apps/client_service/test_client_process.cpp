// The real client against the testsvc program, both as processes of their
// own: what the client logs and what the service saw of it. Every run's log
// output and log files are scanned for the access token in all its forms.
#include "child_process.h"
#include "sanitized_build.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <utility>

namespace {

const QByteArray kToken = "alice-token";

using Proc = ChildProcess;

QString linkTo(int port, const QString& room, const QByteArray& token = kToken)
{
    return QStringLiteral("https://127.0.0.1:%1/?roomid=%2&token=%3")
        .arg(port)
        .arg(room, QString::fromLatin1(token.toBase64().toPercentEncoding()));
}

// The testsvc program, on ephemeral loopback ports unless told otherwise.
class Service {
public:
    explicit Service(const QStringList& extra = {})
        : proc_(
            TESTSVC_BIN, QStringList { "--print-closes" } + extra, QProcessEnvironment::systemEnvironment(), "testsvc")
    {
        if (!proc_.waitFor("testsvc: launch link "))
            return;
        const QRegularExpression grpc("gRPC listening on 127\\.0\\.0\\.1:(\\d+)");
        port_ = grpc.match(QString::fromUtf8(proc_.out())).captured(1).toInt();
    }
    int port() const { return port_; }
    QString link(const QString& room, const QByteArray& token = kToken) const { return linkTo(port_, room, token); }
    Proc& proc() { return proc_; }

private:
    Proc proc_;
    int port_ = 0;
};

// Two loopback ports that are free right now, for a service that must come
// back where it was.
std::pair<int, int> freePorts()
{
    QTcpServer a, b;
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return { a.serverPort(), b.serverPort() };
}

// A slow path to a loopback port: every connection is passed on to the
// target, each chunk held for `delayMs` in either direction, and an end on
// one side reaches the other after the bytes before it. It runs on a thread
// of its own, so the test's blocking waits on processes never stall it.
class SlowPath {
public:
    SlowPath(int targetPort, int delayMs)
    {
        server_ = new QTcpServer;
        server_->moveToThread(&thread_);
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this, targetPort, delayMs] {
            while (QTcpSocket* near = server_->nextPendingConnection())
                pass(near, targetPort, delayMs);
        });
        thread_.start();
        QMetaObject::invokeMethod(
            server_, [this] { server_->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
        port_ = server_->serverPort();
    }
    ~SlowPath()
    {
        QObject::connect(server_, &QObject::destroyed, &thread_, &QThread::quit, Qt::DirectConnection);
        server_->deleteLater();
        thread_.wait();
    }
    int port() const { return port_; }

private:
    static void pass(QTcpSocket* near, int targetPort, int delayMs)
    {
        // The far side is the near side's child: both go with the server.
        auto* far = new QTcpSocket(near);
        far->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(targetPort));
        pipe(near, far, delayMs);
        pipe(far, near, delayMs);
    }
    static void pipe(QTcpSocket* from, QTcpSocket* to, int delayMs)
    {
        // Precise timers of one length fire in the order they were started,
        // so the chunks and the end keep their order.
        QObject::connect(from, &QTcpSocket::readyRead, to, [from, to, delayMs] {
            const QByteArray chunk = from->readAll();
            QTimer::singleShot(delayMs, Qt::PreciseTimer, to, [to, chunk] {
                if (to->state() != QAbstractSocket::UnconnectedState)
                    to->write(chunk);
            });
        });
        QObject::connect(from, &QTcpSocket::stateChanged, to, [to, delayMs](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                QTimer::singleShot(delayMs, Qt::PreciseTimer, to, [to] { to->disconnectFromHost(); });
        });
    }

    QThread thread_;
    QTcpServer* server_;
    int port_ = 0;
};

// Folders of one user, shared by every client start of a test (the second
// start must find the first).
class User {
public:
    User()
    {
        for (const char* sub : { "home", "data", "config", "cache", "runtime", "tmp" })
            QDir(dir_.path()).mkpath(sub);
        QFile::setPermissions(
            dir_.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcessEnvironment env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString p = dir_.path();
        env.insert("HOME", p + "/home");
        env.insert("XDG_DATA_HOME", p + "/data");
        env.insert("XDG_CONFIG_HOME", p + "/config");
        env.insert("XDG_CACHE_HOME", p + "/cache");
        env.insert("XDG_RUNTIME_DIR", p + "/runtime");
        env.insert("TMPDIR", p + "/tmp");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("OSTREL_TEST_MSGBOX_FILE", p + "/msgbox.txt");
        env.insert("GRPC_VERBOSITY", "info");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    std::unique_ptr<Proc> start(const QString& link) { return start(link, env()); }
    std::unique_ptr<Proc> start(const QString& link, const QProcessEnvironment& env)
    {
        return std::make_unique<Proc>(OSTREL_BIN,
            QStringList { "--verbose", "--noupdate", "--autoaccepteula", "1", "--url", link }, env, "client");
    }
    // Lines "title\ttext" of the message boxes the client asked for.
    QByteArray boxes() const
    {
        QFile f(dir_.path() + "/msgbox.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every log file the client wrote for this user.
    QByteArray logFiles() const
    {
        QByteArray all;
        QDirIterator it(dir_.path(), { "*.log", "*.txt" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private:
    QTemporaryDir dir_;
};

// CPU time the process has used, in clock ticks.
qint64 cpuTicks(const Proc& p)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(p.pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's closing parenthesis: utime and stime
    // are the 12th and 13th of them.
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The client's peak RSS in MiB: the kernel updates its high-water mark
// lazily, so the larger of the two is nearer.
double peakRssMb(const Proc& client)
{
    return qMax(client.memoryMb("VmHWM:"), client.memoryMb("VmRSS:"));
}

// The client's peak RSS while the service sends a flood, watched until the
// service prints `sent`, `timeoutMs` pass or the peak grows past `before` by
// more than `allowedGrowthMb`; `tookMs` is how long it was watched.
double peakDuringFlood(const Proc& client, Service& svc, const QByteArray& sent, double before, double allowedGrowthMb,
    int timeoutMs, qint64* tookMs)
{
    double peak = before;
    QElapsedTimer flood;
    flood.start();
    // Past the bound the flood has failed; a sanitizer's memory says nothing.
    while (!svc.proc().out().contains(sent) && flood.elapsed() < timeoutMs
        && (memoryIsTheSanitizers || peak - before <= allowedGrowthMb)) {
        QTest::qWait(100);
        peak = qMax(peak, peakRssMb(client));
    }
    *tookMs = flood.elapsed();
    return peak;
}

// Lines of the output holding both texts.
int linesWith(Proc& p, const QByteArray& a, const QByteArray& b)
{
    int n = 0;
    for (const QByteArray& line : p.out().split('\n'))
        n += line.contains(a) && line.contains(b) ? 1 : 0;
    return n;
}

bool waitLines(Proc& p, const QByteArray& a, const QByteArray& b, int times = 1, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (linesWith(p, a, b) < times && t.elapsed() < timeoutMs)
        QTest::qWait(50);
    if (linesWith(p, a, b) >= times)
        return true;
    qWarning().noquote() << "no" << times << "lines with" << a << "and" << b << "; output ends:\n"
                         << p.out().right(6000);
    return false;
}

int connectedCount(Proc& p)
{
    return linesWith(p, "ClientService state changed", "newState=Connected ");
}

bool waitConnected(Proc& p, int times, int timeoutMs = 20000)
{
    return waitLines(p, "ClientService state changed", "newState=Connected ", times, timeoutMs);
}

// Waits until every participant of the demo room has been created `times`
// times by the client.
bool waitRoster(Proc& p, int times, int timeoutMs = 20000)
{
    for (const QByteArray id : { "alice", "demo-carla", "demo-dario" }) {
        if (!waitLines(p, "created user", "obj=User[id=" + id + ",", times, timeoutMs)) {
            qWarning() << "participant" << id << "not created" << times << "times";
            return false;
        }
    }
    return true;
}

// The token as bytes, Base64 (plain and percent-encoded) and hex.
void verifyNoToken(const QByteArray& text)
{
    for (const QByteArray& form : { kToken, kToken.toBase64(), kToken.toBase64().toPercentEncoding(),
             kToken.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals), kToken.toHex() }) {
        const int at = text.indexOf(form);
        QVERIFY2(at < 0, qPrintable("token form " + form + " near: " + text.mid(qMax(0, at - 120), 240)));
    }
}

} // namespace

class TestClientProcess : public QObject {
    Q_OBJECT

private slots:
    void joinFillsTheRoomAndQuitsWithClose()
    {
        Service svc({ "--demo", "--demo-step-ms", "200" });
        QVERIFY(svc.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(client->waitFor("received self user"));
        const QByteArray commandLine = client->commandLine();
        QVERIFY(commandLine.contains("roomid=room-1"));
        verifyNoToken(commandLine);
        // This build names no log server: no lookup, no error about one.
        QVERIFY(client->out().contains("graylog server info is missing"));
        QVERIFY(!client->out().contains("failed to resolve graylog server"));
        for (const QByteArray id : { "alice", "demo-carla", "demo-dario", "demo-bot" })
            QVERIFY2(waitLines(*client, "created user", "obj=User[id=" + id + ","), id.constData());
        // The bot comes and goes, driven by the service.
        QVERIFY(waitLines(*client, "destroying user", "obj=User[id=demo-bot,"));
        QVERIFY(waitLines(*client, "created user", "obj=User[id=demo-bot,", 2));

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QCOMPARE(client->exitCode(), 0);
        QVERIFY(client->out().contains("ClientService shutdown complete"));
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=3"));

        verifyNoToken(client->out());
        verifyNoToken(user.logFiles());
    }

    void handedOverLinksChangeRoomAndHost()
    {
        Service svc;
        Service other;
        QVERIFY(svc.port() > 0 && other.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));

        // A second start hands its link to the first and ends.
        auto second = user.start(svc.link("room-2"));
        QVERIFY(second->finish());
        QCOMPARE(second->exitCode(), 0);
        // It never started a service, so there was nothing to shut down.
        QVERIFY2(!second->out().contains("ERRO["), second->out().constData());
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=2"));
        QVERIFY(waitConnected(*client, 2));
        QVERIFY(client->out().contains("setting shutdown reason"));

        // Another service host: a new channel to it, the old stream left.
        auto third = user.start(other.link("room-2"));
        QVERIFY(third->finish());
        QVERIFY(client->waitFor(QStringLiteral("creating grpc channel").toUtf8()));
        QVERIFY(client->waitFor(QStringLiteral("hostname=127.0.0.1 port=%1").arg(other.port()).toUtf8()));
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=2", 2));
        QVERIFY(waitConnected(*client, 3));

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QVERIFY(other.proc().waitFor("testsvc: close frame user=alice reason=3"));
        for (Proc* p : { client.get(), second.get(), third.get() })
            verifyNoToken(p->out());
        verifyNoToken(user.logFiles());
    }

    // The 999-byte limit belongs to the hand-over alone; a link the running
    // client could not use is refused by the second start, with the reason.
    void linksTheRunningClientCannotTake()
    {
        Service svc;
        User user;
        const QString padding = "&utm=" + QString(1500, QLatin1Char('x'));
        auto client = user.start(svc.link("room-1") + padding);
        QVERIFY(waitConnected(*client, 1));

        auto tooLong = user.start(svc.link("room-2") + padding);
        QVERIFY(tooLong->finish());
        QCOMPARE(tooLong->exitCode(), 254);
        QVERIFY(tooLong->out().contains("launch link too long to hand over to the running client"));

        const QString fileLink = "file:///join?roomid=room-2&token=" + QString::fromLatin1(kToken.toBase64());
        auto unusable = user.start(fileLink);
        QVERIFY(unusable->finish());
        QCOMPARE(unusable->exitCode(), 254);
        QVERIFY(waitLines(*unusable, "WARN[", "service url cannot be used - will not change anything"));

        const QList<QByteArray> boxes = user.boxes().split('\n');
        QVERIFY2(boxes.size() >= 2, user.boxes().constData());
        QVERIFY2(boxes[0].contains("at most 999 bytes"), boxes[0].constData());
        QVERIFY2(boxes[1].contains("local file"), boxes[1].constData());
        QVERIFY(!user.boxes().contains("already_running") && !user.boxes().contains("already running"));

        // The running client heard of neither and stays in its room.
        QTest::qWait(500);
        QCOMPARE(client->out().count("parsing url"), 1);
        QCOMPARE(connectedCount(*client), 1);

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        for (Proc* p : { client.get(), tooLong.get(), unusable.get() })
            verifyNoToken(p->out());
        verifyNoToken(user.boxes());
        verifyNoToken(user.logFiles());
    }

    // Joining and leaving as a user does, with voice and guests who talk:
    // into the demo room, over to another room and back (each a leave and a
    // join, the guests' talk-stops arriving after the list was emptied) a
    // few times, then the end. The log holds none of the noise such a day
    // used to write: Qt's binding loops from the settings' slider, talk for
    // participants already gone, a grid asked to lay out nobody.
    void joinAndLeaveLogNoNoise()
    {
        Service svc({ "--demo", "--demo-step-ms", "200" });
        QVERIFY(svc.port() > 0);
        QVERIFY(svc.proc().waitFor("testsvc: demo voice server 127.0.0.1:"));
        User user;
        QProcessEnvironment env = user.env();
        env.insert("OSTREL_VOICESDK_ACCEPT_ANY", "1");
        env.insert("OSTREL_VOICESDK_PEERS", "127.0.0.1:9987=demo-carla,demo-dario");
        auto client = user.start(svc.link("room-1"), env);
        int joins = 0;
        for (int round = 0; round < 3; ++round) {
            QVERIFY(waitConnected(*client, ++joins));
            QVERIFY(waitRoster(*client, round + 1));
            QVERIFY(waitLines(*client, "audio connection manager state changed", "state=Connected ", joins));
            // Long enough for the guests to start talking (every 1 to 3.5 s one of them starts or stops).
            QTest::qWait(2500);
            auto away = user.start(svc.link("room-2"), env);
            QVERIFY(away->finish());
            QVERIFY(waitConnected(*client, ++joins));
            QVERIFY(waitLines(*client, "audio connection manager state changed", "state=Connected ", joins));
            auto back = user.start(svc.link("room-1"), env);
            QVERIFY(back->finish());
        }
        QVERIFY(waitConnected(*client, ++joins));
        QTest::qWait(2500);
        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QCOMPARE(client->exitCode(), 0);

        const QByteArray out = client->out();
        QVERIFY2(out.contains("voice ended, nobody talks"), "the voice ended with every leave");
        for (const QByteArray noise :
            { "Binding loop detected", "user not found in user model", "invalid number of users" }) {
            const int at = out.indexOf(noise);
            QVERIFY2(at < 0, qPrintable(noise + " in: " + out.mid(qMax(0, at - 300), 600)));
        }
        verifyNoToken(out);
    }

    // A room that refused the user may have opened since: the same link
    // handed over again is read again.
    void sameLinkHandedOverAgainIsReadAgain()
    {
        Service svc;
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));

        for (int attempt = 1; attempt <= 2; ++attempt) {
            auto retry = user.start(svc.link("room-9"));
            QVERIFY(retry->finish());
            QCOMPARE(retry->exitCode(), 0);
            QVERIFY(waitLines(*client, "parsing url", "roomid=room-9", attempt));
            // Refused each time, which drops the link and with it the channel.
            QVERIFY(client->waitFor("errorCode=invalid room"));
            QVERIFY(client->waitFor("unreferencing grpc channel", attempt));
        }

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        verifyNoToken(client->out());
        verifyNoToken(user.logFiles());
    }

    // The running session keeps its token: a link for the same room with
    // another one is refused, and the refusal is a warning with the link
    // masked, not a silent no.
    void tokenOnlyChangeIsRefusedWithAWarning()
    {
        Service svc;
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));

        const QByteArray other = "other-token";
        auto second = user.start(svc.link("room-1", other));
        QVERIFY(second->finish());
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(waitLines(*client, "WARN[", "aborting change of service url due to no change other than token"));
        QVERIFY(waitLines(*client, "aborting change of service url", "url=https://127.0.0.1:"));
        // Still in its room, on its own token.
        QCOMPARE(connectedCount(*client), 1);
        QCOMPARE(client->out().count("creating new user stream service"), 1);

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        for (const QByteArray& form : { other, other.toBase64(), other.toBase64().toPercentEncoding(), other.toHex() })
            QVERIFY(!client->out().contains(form));
        verifyNoToken(client->out());
        verifyNoToken(user.logFiles());
    }

    void refusedTokenShowsTheError()
    {
        Service svc;
        User user;
        const QByteArray bogus = "wrong-token";
        auto client = user.start(svc.link("room-1", bogus));
        QVERIFY(client->waitFor("ClientService setting error code"));
        QVERIFY(client->waitFor("errorCode=authentication failed"));
        // The link is given up: no new event stream after the reconnect delay.
        const int streams = client->out().count("creating new user stream service");
        QCOMPARE(streams, 1);
        QTest::qWait(2500);
        QCOMPARE(client->out().count("creating new user stream service"), streams);
        QCOMPARE(connectedCount(*client), 0);

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QCOMPARE(client->exitCode(), 0);
        for (const QByteArray& form : { bogus, bogus.toBase64(), bogus.toHex() })
            QVERIFY(!client->out().contains(form));
        verifyNoToken(user.logFiles());
    }

    // The service dies without a word and a new one takes its ports: the
    // client is back in its room within seconds of the return, however long
    // the outage was, with the new service's roster.
    void rejoinsAfterTheServiceWasKilled_data()
    {
        QTest::addColumn<int>("outageMs");
        QTest::newRow("short outage") << 2000;
        QTest::newRow("long outage") << 15000;
    }
    void rejoinsAfterTheServiceWasKilled()
    {
        QFETCH(int, outageMs);
        const auto [grpcPort, eventPort] = freePorts();
        // The bot stays away: the roster is the same in both services.
        const QStringList args { "--grpc-port", QString::number(grpcPort), "--event-port", QString::number(eventPort),
            "--demo", "--demo-step-ms", "600000" };
        auto svc = std::make_unique<Service>(args);
        QCOMPARE(svc->port(), grpcPort);
        User user;
        auto client = user.start(svc->link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(waitRoster(*client, 1));

        svc->proc().signal(SIGKILL);
        svc->proc().finish(5000);
        svc.reset();
        QVERIFY(client->waitFor("newState=Connecting prevState=Connected", 1, 10000));
        // The outage itself.
        QTest::qWait(outageMs);
        QCOMPARE(connectedCount(*client), 1);

        svc = std::make_unique<Service>(args);
        QCOMPARE(svc->port(), grpcPort);
        QElapsedTimer back;
        back.start();
        QVERIFY(waitConnected(*client, 2, 30000));
        QVERIFY2(
            back.elapsed() < 5000, qPrintable(QStringLiteral("rejoined %1 ms after the return").arg(back.elapsed())));
        QVERIFY(waitRoster(*client, 2));
        QVERIFY(client->out().contains("received self user"));

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QVERIFY(svc->proc().waitFor("testsvc: close frame user=alice reason=3"));
    }

    // A path that holds every chunk for a second each way: the first join
    // gets through, and so does the rejoin after the service was killed and
    // started again behind it.
    void joinsAndRejoinsOverASlowPath()
    {
        const auto [grpcPort, eventPort] = freePorts();
        SlowPath grpcPath(grpcPort, 1000);
        SlowPath eventPath(eventPort, 1000);
        const QStringList args { "--grpc-port", QString::number(grpcPort), "--event-port", QString::number(eventPort),
            "--event-host", QStringLiteral("127.0.0.1:%1").arg(eventPath.port()), "--demo", "--demo-step-ms",
            "600000" };
        auto svc = std::make_unique<Service>(args);
        QCOMPARE(svc->port(), grpcPort);
        User user;
        auto client = user.start(linkTo(grpcPath.port(), "room-1"));
        QVERIFY(waitConnected(*client, 1, 30000));
        QVERIFY(waitRoster(*client, 1));

        svc->proc().signal(SIGKILL);
        svc->proc().finish(5000);
        svc.reset();
        QVERIFY(client->waitFor("newState=Connecting prevState=Connected", 1, 15000));
        QTest::qWait(2000);
        svc = std::make_unique<Service>(args);
        QVERIFY(waitConnected(*client, 2, 30000));
        QVERIFY(waitRoster(*client, 2));

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QVERIFY(svc->proc().waitFor("testsvc: close frame user=alice reason=3"));
    }

    // The service dies without a word while the client is in its room; the
    // client's calls then wait for the channel until their deadlines. A quit
    // must not wait for them.
    void quitDuringAnOutageIsPrompt()
    {
        auto svc = std::make_unique<Service>();
        User user;
        auto client = user.start(svc->link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        svc->proc().signal(SIGKILL);
        svc->proc().finish(5000);
        svc.reset();
        // The first RoomInfo of the outage has waited out its deadline; the
        // next one starts after the reconnect pause and is in flight until
        // its own deadline, 4 s later.
        QVERIFY(client->waitFor("user stream service GRPCException", 1, 20000));
        const QByteArray attempt = "requesting RoomInfo for the event stream";
        QVERIFY(client->waitFor(attempt, client->count(attempt) + 1, 20000));

        QElapsedTimer quitting;
        quitting.start();
        client->signal(SIGTERM);
        QVERIFY(client->finish(20000));
        const qint64 took = quitting.elapsed();
        qInfo("the quit took %lld ms", took);
        QCOMPARE(client->exitCode(), 0);
        // Waiting for the call instead, the quit would end only at its
        // deadline, 4 s after the attempt: the time taken to see the attempt
        // aside, not before about 3.8 s.
        QVERIFY2(took < 3000, qPrintable(QStringLiteral("the client took %1 ms to quit").arg(took)));
        // It was cut short, not spared: at least the RoomInfo was in flight.
        QVERIFY(waitLines(*client, "cancelling the remote calls in flight", "calls="));
        QCOMPARE(linesWith(*client, "cancelling the remote calls in flight", "calls=0"), 0);
        QVERIFY(client->out().contains("RoomInfo cancelled"));
        // Cancelled on purpose: no warning about it.
        QCOMPARE(linesWith(*client, "WARN[", "code=CANCELLED"), 0);
        verifyNoToken(client->out());
    }

    // A link clicked while the client quits during an outage opens its room:
    // the second start neither hands it to the client on its way out nor
    // gives up.
    void startDuringAQuitOpensItsRoom()
    {
        auto svc = std::make_unique<Service>();
        Service other;
        QVERIFY(other.port() > 0);
        User user;
        auto client = user.start(svc->link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        svc->proc().signal(SIGKILL);
        svc->proc().finish(5000);
        svc.reset();
        QVERIFY(client->waitFor("user stream service GRPCException", 1, 20000));
        QTest::qWait(2500);

        client->signal(SIGTERM);
        auto second = user.start(other.link("room-2"));
        QVERIFY(client->finish(20000));
        QVERIFY2(waitConnected(*second, 1), second->out().right(3000).constData());
        QVERIFY(!second->out().contains("slave instance detected"));
        QVERIFY(waitLines(*second, "parsing url", "roomid=room-2"));

        second->signal(SIGTERM);
        QVERIFY(second->finish());
        QVERIFY(other.proc().waitFor("testsvc: close frame user=alice reason=3"));
        for (Proc* p : { client.get(), second.get() })
            verifyNoToken(p->out());
        verifyNoToken(user.logFiles());
    }

    // The same with the quitting client held still once it has resigned, so
    // the start meets it ending, whatever the machine's pace: it waits for it
    // and then starts in its place.
    void startWaitsForTheEndingClient()
    {
        Service svc;
        Service other;
        QVERIFY(svc.port() > 0 && other.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));

        client->signal(SIGTERM);
        QVERIFY(client->waitFor("single-instance role resigned"));
        client->signal(SIGSTOP);
        auto second = user.start(other.link("room-2"));
        QVERIFY(second->waitFor("the running client is ending: waiting for it to end before starting"));
        QTest::qWait(500);
        QVERIFY2(!second->out().contains("newState=Connected "), second->out().constData());
        client->signal(SIGCONT);
        QVERIFY(client->finish());
        QCOMPARE(client->exitCode(), 0);

        QVERIFY(waitConnected(*second, 1));
        QVERIFY(second->out().contains("the client that was ending is gone"));
        QVERIFY(waitLines(*second, "parsing url", "roomid=room-2"));
        QVERIFY(!user.boxes().contains("already"));
        second->signal(SIGTERM);
        QVERIFY(second->finish());
        for (Proc* p : { client.get(), second.get() })
            verifyNoToken(p->out());
        verifyNoToken(user.logFiles());
    }

    // A participant (or a broken service) floods the chat at about 450
    // messages a second for 45 s. The client takes the flood in step: a
    // SIGTERM a second after the last message ends it within seconds, and
    // the chat keeps only its newest messages.
    void floodedChatStillEndsOnSigterm()
    {
        Service svc({ "--demo", "--demo-step-ms", "600000", "--chat-flood", "20000", "--chat-flood-rate", "450" });
        QVERIFY(svc.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(svc.proc().waitFor("testsvc: chat flood started", 1, 30000));
        // Both outputs are read while waiting, so neither process blocks on a full pipe.
        QElapsedTimer flood;
        flood.start();
        while (!svc.proc().out().contains("testsvc: chat flood sent 20000") && flood.elapsed() < 120000)
            QTest::qWait(100);
        QVERIFY2(svc.proc().out().contains("testsvc: chat flood sent 20000"), svc.proc().out().right(2000).constData());
        QTest::qWait(1000);

        client->signal(SIGTERM);
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(client->finish(10000),
            qPrintable(QStringLiteral("still running %1 ms after SIGTERM; output ends:\n%2")
                           .arg(ending.elapsed())
                           .arg(QString::fromUtf8(client->out().right(3000)))));
        QCOMPARE(client->exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=3"));
        // The flood reached the chat, which dropped its oldest messages.
        QCOMPARE(linesWith(*client, "chat keeps its newest messages", "limit=5000"), 1);
    }

    // A flood of heavy messages, 300 of a million bytes each at 30 a second
    // (an event frame may hold 16 MiB, and a count of 5,000 alone would let
    // such messages take gigabytes). The chat keeps what it holds to its
    // size, so the client's peak memory grows by a fraction of the flood, and
    // a SIGTERM after the last message still ends it within seconds.
    void heavyChatFloodKeepsMemoryBounded()
    {
        Service svc({ "--demo", "--demo-step-ms", "600000", "--chat-flood", "300", "--chat-flood-rate", "30",
            "--chat-flood-after-ms", "2000", "--chat-flood-text-bytes", "1000000" });
        QVERIFY(svc.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(svc.proc().waitFor("testsvc: chat flood started", 1, 30000));
        const double before = peakRssMb(*client);
        QVERIFY(before > 0);
        // The flood carries 286 MiB of text, 572 MiB once decoded; whatever
        // the chat keeps of it must stay far below that.
        const double allowedGrowthMb = 120;
        qint64 tookMs = 0;
        double peak
            = peakDuringFlood(*client, svc, "testsvc: chat flood sent 300", before, allowedGrowthMb, 60000, &tookMs);
        if (!memoryIsTheSanitizers)
            QVERIFY2(peak - before <= allowedGrowthMb,
                qPrintable(QStringLiteral("peak RSS grew from %1 to %2 MiB after %3 ms of the flood")
                               .arg(before)
                               .arg(peak)
                               .arg(tookMs)));
        QVERIFY2(svc.proc().out().contains("testsvc: chat flood sent 300"), svc.proc().out().right(2000).constData());
        QTest::qWait(1000);
        peak = qMax(peak, peakRssMb(*client));
        qInfo("peak RSS %.1f MiB before the flood, %.1f MiB after it", before, peak);
        if (!memoryIsTheSanitizers)
            QVERIFY2(peak - before <= allowedGrowthMb, qPrintable(QString::number(peak)));

        client->signal(SIGTERM);
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(client->finish(10000), qPrintable(QString::fromUtf8(client->out().right(3000))));
        QCOMPARE(client->exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        // The chat reached its size and dropped its oldest messages, once logged.
        QCOMPARE(linesWith(*client, "chat keeps its newest messages", "maxBytes="), 1);
    }

    // Chat messages that name millions of receivers each, which a frame
    // allows (an empty receiver takes two bytes on the wire): the client
    // builds only the few it keeps, so its peak stays near what it held
    // before (protobuf used to make a string of each receiver, about 30 times
    // the frame's size), what it holds after the flood is what it held
    // before, and a SIGTERM after the flood ends it at once.
    void receiverFloodKeepsMemoryBounded_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("receivers");
        QTest::addColumn<int>("receiverBytes");
        QTest::newRow("30 lines of 8,000,000 empty receivers") << 30 << 8000000 << 0;
        QTest::newRow("10 lines of 4,000,000 one-letter receivers") << 10 << 4000000 << 1;
    }
    void receiverFloodKeepsMemoryBounded()
    {
        QFETCH(int, lines);
        QFETCH(int, receivers);
        QFETCH(int, receiverBytes);
        Service svc({ "--demo", "--demo-step-ms", "600000", "--chat-flood", QString::number(lines), "--chat-flood-rate",
            "2", "--chat-flood-after-ms", "2000", "--chat-flood-receivers", QString::number(receivers),
            "--chat-flood-receiver-bytes", QString::number(receiverBytes), "--chat-flood-end-guest",
            "demo-flood-end" });
        QVERIFY(svc.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(svc.proc().waitFor("testsvc: chat flood started", 1, 30000));
        const double before = peakRssMb(*client);
        QVERIFY(before > 0);
        const QByteArray sent = "testsvc: chat flood sent " + QByteArray::number(lines);
        // Before, the first frame took the client from about 94 to 354 MiB.
        const double allowedPeakGrowthMb = 100;
        const double allowedHeldGrowthMb = 128;
        qint64 tookMs = 0;
        double peak = peakDuringFlood(*client, svc, sent, before, allowedPeakGrowthMb, 120000, &tookMs);
        if (!memoryIsTheSanitizers)
            QVERIFY2(peak - before <= allowedPeakGrowthMb,
                qPrintable(QStringLiteral("peak RSS grew from %1 to %2 MiB after %3 ms of the flood")
                               .arg(before)
                               .arg(peak)
                               .arg(tookMs)));
        QVERIFY2(svc.proc().out().contains(sent), svc.proc().out().right(2000).constData());
        // The guest who joins after the last line shows that every line was read.
        QVERIFY(waitLines(*client, "created user", "obj=User[id=demo-flood-end,", 1, 120000));
        peak = qMax(peak, peakRssMb(*client));
        if (!memoryIsTheSanitizers)
            QVERIFY2(peak - before <= allowedPeakGrowthMb, qPrintable(QString::number(peak)));
        // Freed blocks may go back to the system a moment later.
        double held = client->memoryMb("VmRSS:");
        QElapsedTimer settling;
        settling.start();
        while (held - before > allowedHeldGrowthMb && settling.elapsed() < 30000) {
            QTest::qWait(200);
            held = client->memoryMb("VmRSS:");
        }
        qInfo("RSS %.1f MiB before the flood, peak %.1f MiB, %.1f MiB after it", before, peak, held);
        if (!memoryIsTheSanitizers)
            QVERIFY2(held - before <= allowedHeldGrowthMb, qPrintable(QString::number(held)));

        client->signal(SIGTERM);
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(client->finish(10000), qPrintable(QString::fromUtf8(client->out().right(3000))));
        QCOMPARE(client->exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM", ending.elapsed());
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=3"));
    }

    // A SIGTERM while such frames keep arriving, four a second, ends the
    // client as promptly as in a quiet room (a fraction of a second): a
    // frame costs the event thread a walk over its bytes, not the making of
    // millions of strings, which took seconds a frame, so that the client
    // took 8 to 14 s to end. Whether the service, busy pushing frames, reads
    // the close frame is its own affair.
    void receiverFloodEndsOnSigterm()
    {
        Service svc({ "--demo", "--demo-step-ms", "600000", "--chat-flood", "400", "--chat-flood-rate", "4",
            "--chat-flood-after-ms", "1000", "--chat-flood-receivers", "8000000" });
        QVERIFY(svc.port() > 0);
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));
        QVERIFY(svc.proc().waitFor("testsvc: chat flood started", 1, 30000));
        // Well into the flood: the client has spent a second of CPU on it.
        const qint64 cpuBefore = cpuTicks(*client);
        QElapsedTimer into;
        into.start();
        while (cpuTicks(*client) - cpuBefore < 100 && into.elapsed() < 60000)
            QTest::qWait(100);
        QVERIFY2(!svc.proc().out().contains("testsvc: chat flood sent"), "the flood ended before the SIGTERM");

        client->signal(SIGTERM);
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(client->finish(5000),
            qPrintable(QStringLiteral("still running %1 ms after SIGTERM; output ends:\n%2")
                           .arg(ending.elapsed())
                           .arg(QString::fromUtf8(client->out().right(3000)))));
        QCOMPARE(client->exitCode(), 0);
        qInfo("ended %lld ms after SIGTERM, %lld ms into the flood", ending.elapsed(), into.elapsed());
        QVERIFY(client->out().contains("user service shutdown initiated"));
    }

    void reconnectsAfterTheServiceWasStopped()
    {
        Service svc;
        User user;
        auto client = user.start(svc.link("room-1"));
        QVERIFY(waitConnected(*client, 1));

        svc.proc().signal(SIGSTOP);
        // The event stream's watchdog notices the silence and starts over.
        QVERIFY(client->waitFor("newState=Connecting prevState=Connected", 1, 30000));
        svc.proc().signal(SIGCONT);
        QVERIFY(waitConnected(*client, 2, 30000));

        client->signal(SIGTERM);
        QVERIFY(client->finish());
        QVERIFY(svc.proc().waitFor("testsvc: close frame user=alice reason=3"));
        verifyNoToken(client->out());
        verifyNoToken(user.logFiles());
    }
};

QTEST_GUILESS_MAIN(TestClientProcess)
#include "test_client_process.moc"
