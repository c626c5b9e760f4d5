/*
 * Drives one AudioConnectionManager against a scripted voice library: the tests set user, stream
 * and wish to connect, make servers refuse, drop or report talk, and then read the manager's
 * state, its signals and the list of library calls. Cause and effect are often split by the event
 * loop, so a plain check right after a call pins down what must happen synchronously, while the
 * QTRY macros wait for what the library reports later. The fixture objects are rebuilt for every
 * test and data row, and must be torn down in a fixed order. The later tests add a UserModel to
 * follow talk status through to the participants.
 */
#include "../support/log_capture.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "models/user_model.h"
#include "voice/audio_connection_manager.h"
#include "voice/ts3_client.h"
#include "voice_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QUrl voiceUrl(const std::string& password = fixture::password, int port = int(fixture::port))
{
    // The password is put in last, so a percent sequence inside it is not mistaken for a place
    // marker.
    return QUrl(QStringLiteral("voice://127.0.0.1:%1/%2").arg(port).arg(QString::fromStdString(password)));
}

} // namespace

// QtTest runs init() and cleanup() around every test function and every data row, so no test may
// count on what another one left behind.
class TestAudioConnectionManager : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;
    std::unique_ptr<TS3Client> client;
    // Only one manager may exist at a time, so cleanup() has to destroy this one before the next
    // init() can build another.
    std::unique_ptr<AudioConnectionManager> manager;
    std::unique_ptr<User> self;
    // Built with a raw pointer to self, which is why cleanup() drops the stream first and the user
    // last.
    std::unique_ptr<MediaStream> stream;

    // Needs the user made by init(). It only builds the stream; the manager learns of it through
    // setAudioMediaUpstream().
    void makeStream(const QUrl& url)
    {
        stream = std::make_unique<MediaStream>(
            self.get(), MediaStreamInfo(QStringLiteral("voice"), url, StreamType::Audio, StreamDir::Upstream, true));
    }

    // Sets the wish to connect last, so that call is the one that starts the connection. It
    // returns while the attempt is still running: callers wait for connected() themselves.
    void connectAll(const QUrl& url = voiceUrl())
    {
        makeStream(url);
        manager->setUser(self.get());
        manager->setAudioMediaUpstream(stream.get());
        manager->setWantConnect(true);
    }

    // Counts the starts recorded since the call list was last cleared, so after clearCalls() a
    // result of 1 means one new start, not the first one.
    int starts() const { return int(voicesdk::callsNamed("startConnection").size()); }

    // As the program wires the manager to the participant list.
    void wireToParticipants(UserModel& users)
    {
        // The model is the receiver, so Qt cuts both connections when a test's local UserModel
        // goes out of scope, which is before cleanup() destroys the manager.
        connect(manager.get(), &AudioConnectionManager::userTalkStatusChanged, &users, &UserModel::userTalking);
        connect(manager.get(), &AudioConnectionManager::allTalkStopped, &users, &UserModel::clearTalking);
    }

private slots:
    void init()
    {
        log = &LogCapture::start();
        fixture::resetWorld();
        client = std::make_unique<TS3Client>();
        manager = std::make_unique<AudioConnectionManager>(AudioConnectionManager::Lib_TS3);
        // Long enough that an immediate restart cannot be mistaken for a retry.
        manager->setTimings({ 60000, 60000 });
        self = std::make_unique<User>(QStringLiteral("self-id"), UserInfo {}, QList<MediaStreamInfo> {});
    }

    // Also runs after a failed test. The manager goes before the client, and the library is
    // drained before its allocations are counted, so a test that leaves one behind fails here.
    void cleanup()
    {
        stream.reset();
        manager.reset();
        client.reset();
        self.reset();
        QVERIFY(voicesdk::drain());
        QCOMPARE(voicesdk::liveAllocations(), 0L);
    }

    // The refusal must also leave the first manager registered: a constructor that overwrote or
    // cleared the instance before throwing would fail the last check.
    void secondManagerIsRefused()
    {
        bool threw = false;
        try {
            AudioConnectionManager second(AudioConnectionManager::Lib_TS3);
        } catch (const std::runtime_error& e) {
            // Comparing through QByteArray compares the text; two plain char pointers would
            // compare addresses.
            threw = QByteArray(e.what()) == "AudioConnectionManager is a singleton and there is already an instance";
        }
        QVERIFY(threw);
        QCOMPARE(AudioConnectionManager::instance(), manager.get());
    }

    // Whatever order the three inputs come in, the start happens exactly
    // when the last one arrives.
    void startsWhenTheLastInputArrives_data()
    {
        // The rows rotate the letters so that each input comes last once: "wus" ends with the
        // stream, "usw" with the wish to connect and "swu" with the user.
        QTest::addColumn<QString>("order");
        QTest::newRow("want, user, stream") << "wus";
        QTest::newRow("user, stream, want") << "usw";
        QTest::newRow("stream, want, user") << "swu";
    }

    void startsWhenTheLastInputArrives()
    {
        QFETCH(QString, order);
        makeStream(voiceUrl());
        for (int i = 0; i < order.size(); ++i) {
            // Checked before each input, so with "wus" there must be no start before w, before u
            // or before s.
            QCOMPARE(starts(), 0);
            switch (order.at(i).toLatin1()) {
            case 'w':
                manager->setWantConnect(true);
                break;
            case 'u':
                manager->setUser(self.get());
                break;
            case 's':
                manager->setAudioMediaUpstream(stream.get());
                break;
            }
        }
        // No event loop has run since the last input, so the start must come from within that
        // setter.
        QCOMPARE(starts(), 1);
        QCOMPARE(manager->state(), AudioConnectionManager::Connecting);
        QTRY_VERIFY(manager->connected());
        QCOMPARE(starts(), 1);
        // The recorded call holds the handler id, host, port and user id. Host and port are
        // written out here and must agree with the defaults of voiceUrl().
        QCOMPARE(voicesdk::callsNamed("startConnection")[0],
            std::to_string(client->connectionHandlerId()) + ",127.0.0.1,9987,self-id,<none>,");
    }

    // Withdrawing the wish during an attempt does not cut it short: the manager lets the
    // connection come up and only then stops it.
    void unwantedWhileConnectingStopsOnceConnected()
    {
        connectAll();
        QCOMPARE(manager->state(), AudioConnectionManager::Connecting);
        // Forgets the start made by connectAll(), so the count of 0 at the end proves that nothing
        // was started again.
        voicesdk::clearCalls();
        manager->setWantConnect(false);
        QVERIFY(voicesdk::callsNamed("stopConnection").empty());
        QTRY_VERIFY(!voicesdk::callsNamed("stopConnection").empty());
        QTRY_COMPARE(manager->state(), AudioConnectionManager::Disconnected);
        fixture::settle();
        QCOMPARE(starts(), 0);
        QVERIFY(manager->error().isEmpty());
    }

    // A missing path means an empty password, escapes in the path are decoded ("a%20b" becomes "a
    // b"), and the brackets of an IPv6 host are dropped.
    void streamUrlGivesServerAndPassword_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "voice://h:9987/secret"
                               << "h" << 9987 << "secret";
        QTest::newRow("no path") << "voice://h:1"
                                 << "h" << 1 << "";
        QTest::newRow("escaped") << "voice://h:9987/a%20b"
                                 << "h" << 9987 << "a b";
        QTest::newRow("IPv6") << "voice://[::1]:9987/p"
                              << "::1" << 9987 << "p";
    }

    void streamUrlGivesServerAndPassword()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, password);
        // The server is registered under the expected host, port and password, so a URL taken
        // apart wrongly would not connect to it.
        voicesdk::addServer(host.toStdString(), port, password.toStdString());
        connectAll(QUrl(url));
        const auto calls = voicesdk::callsNamed("startConnection");
        QCOMPARE(calls.size(), size_t(1));
        // Sections 1 and 2, counted from 0, skip the handler id and leave "h,9987" for the plain
        // row.
        QCOMPARE(QString::fromStdString(calls[0]).section(',', 1, 2), host + "," + QString::number(port));
        QTRY_VERIFY(manager->connected());
        // The password is read back from the server's side.
        QCOMPARE(QString::fromStdString(voicesdk::passwordSeenByServer()), password);
    }

    // The error is set synchronously and no attempt is made: the port has no default to fall back
    // on.
    void urlWithoutPortIsAConfigurationError()
    {
        connectAll(QUrl(QStringLiteral("voice://127.0.0.1/secret")));
        QCOMPARE(starts(), 0);
        QCOMPARE(manager->state(), AudioConnectionManager::Disconnected);
        QCOMPARE(manager->error(), QStringLiteral("Audio Error: voice server URL has no port"));
    }

    void replacingAnInputReconnects_data()
    {
        QTest::addColumn<bool>("replaceUser");
        QTest::newRow("user") << true;
        QTest::newRow("stream") << false;
    }

    // A new user or stream cannot be applied to a running connection, so the manager must stop it
    // and start another, in that order.
    void replacingAnInputReconnects()
    {
        QFETCH(bool, replaceUser);
        connectAll();
        QTRY_VERIFY(manager->connected());
        voicesdk::clearCalls();
        User other(QStringLiteral("other-id"), UserInfo {}, QList<MediaStreamInfo> {});
        // Only the stream row dials this second server; the user row keeps the first address and
        // changes the id alone.
        voicesdk::addServer("127.0.0.1", 9988, "second");
        MediaStream otherStream(
            &other, MediaStreamInfo("voice", voiceUrl("second", 9988), StreamType::Audio, StreamDir::Upstream, true));
        if (replaceUser)
            manager->setUser(&other);
        else
            manager->setAudioMediaUpstream(&otherStream);
        // Still up until the library reports the stop.
        QTRY_COMPARE(starts(), 1);
        QTRY_VERIFY(manager->connected());
        QVERIFY(manager->error().isEmpty());
        const auto calls = voicesdk::calls();
        const auto stop = std::find_if(
            calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("stopConnection", 0) == 0; });
        const auto start = std::find_if(
            calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("startConnection", 0) == 0; });
        // Together the two conditions also prove that a stop was found: if it were missing, stop
        // would equal the end and could not lie before start.
        QVERIFY(stop < start && start != calls.end());
        QVERIFY(QString::fromStdString(*start).contains(replaceUser ? ",other-id," : ",9988,self-id,"));
        // The manager still points at one of the two local objects, so both inputs are cleared
        // before those go out of scope.
        manager->setUser(nullptr);
        manager->setAudioMediaUpstream(nullptr);
    }

    // The stream is destroyed while the manager uses it. The manager must forget the pointer at
    // once and signal that once; the stop itself follows later. The connection is still wanted,
    // yet with an input missing the count of starts stays at 1.
    void losingTheStreamStopsTheConnection()
    {
        connectAll();
        QTRY_VERIFY(manager->connected());
        QSignalSpy changed(manager.get(), &AudioConnectionManager::audioMediaUpstreamChanged);
        stream.reset();
        QCOMPARE(manager->audioMediaUpstream(), nullptr);
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(manager->state(), AudioConnectionManager::Disconnected);
        fixture::settle();
        QCOMPARE(starts(), 1);
    }

    // A drop of an established connection: the error shows the interruption
    // and a new start follows at once, not after the retry pause.
    void dropFromConnectedRestartsAtOnce()
    {
        connectAll();
        QTRY_VERIFY(manager->connected());
        QSignalSpy connectedChanged(manager.get(), &AudioConnectionManager::connectedChanged);
        QStringList errors;
        // Notes text, code and connection state at the moment of each signal, because reading them
        // afterwards would show only the final values.
        connect(manager.get(), &AudioConnectionManager::errorChanged, this, [&errors, this] {
            errors << QStringLiteral("%1 (%2, %3)")
                          .arg(manager->error())
                          .arg(manager->errorCode())
                          .arg(manager->connected() ? "up" : "down");
        });
        voicesdk::drop(fixture::host, fixture::port, VOICESDK_ERROR_connection_lost);
        // QTRY_COMPARE gives up after 5 seconds by default, far less than the 60 second pause set
        // in init(), so a second start seen here cannot come from the retry timer.
        QTRY_COMPARE(starts(), 2);
        // The interruption replaces the text, the code stays.
        QCOMPARE(errors.mid(0, 2),
            (QStringList { "Audio Error: connection lost (4103, up)", "Audio connection interrupted (4103, down)" }));
        QTRY_VERIFY(manager->connected());
        // One change down and one up again; the spy was set after the first connect, which is
        // therefore not counted.
        QCOMPARE(connectedChanged.count(), 2);
        QCOMPARE(manager->errorCode(), 0);
        QCOMPARE(manager->error(), QString());
        // The lambda refers to the local list of errors, and the manager lives on into cleanup(),
        // so the connection must be cut before the list goes away.
        disconnect(manager.get(), nullptr, this, nullptr);
    }

    // Attempts that never connect wait longer each time; a change of an
    // input tries again at once.
    void failedAttemptsBackOff()
    {
        // The first wait and the longest one, in milliseconds: the wait doubles from 80 to 160 to
        // 320 and then stays there.
        manager->setTimings({ 80, 320 });
        std::vector<qint64> at;
        QElapsedTimer clock;
        clock.start();
        // Entering the Connecting state marks the beginning of an attempt, so the gaps between
        // these times are the waits plus the time each attempt took to fail.
        connect(manager.get(), &AudioConnectionManager::stateChanged, this, [&] {
            if (manager->state() == AudioConnectionManager::Connecting)
                at.push_back(clock.elapsed());
        });
        connectAll(voiceUrl("wrong"));
        QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 5, 10000);
        QCOMPARE(manager->errorCode(), int(VOICESDK_ERROR_bad_password));
        // Five attempts leave four gaps. With the allowance below, the smallest accepted gaps are
        // 75, 151, 303 and 303 ms. There is no upper bound, since a loaded machine may be late.
        const qint64 least[] = { 80, 160, 320, 320 };
        // A coarse timer may fire up to 5 % early, and the clock counts whole
        // milliseconds: a wait of 319 ms is the 320 ms one.
        for (size_t i = 0; i < 4; ++i)
            QVERIFY2(at[i + 1] - at[i] >= least[i] * 95 / 100 - 1, qPrintable(QString::number(at[i + 1] - at[i])));
        // Every attempt but the first must have been announced by a scheduled retry.
        QVERIFY(log->count("audio connection retry scheduled") >= int(at.size()) - 1);

        manager->setTimings({ 60000, 60000 });
        QTRY_COMPARE(manager->state(), AudioConnectionManager::Disconnected);
        // No event loop runs from here to the comparison, so no timer can fire in between and the
        // extra start can only come from switching the wish off and on.
        const int before = starts();
        manager->setWantConnect(false);
        manager->setWantConnect(true);
        QCOMPARE(starts(), before + 1);
        disconnect(manager.get(), nullptr, this, nullptr);
    }

    // Feeds error codes in directly, without a connection. Repeating a code raises no second
    // signal, and a code the library does not know still gives a readable text.
    void errorCodesAndTestMode()
    {
        QSignalSpy codes(manager.get(), &AudioConnectionManager::errorCodeChanged);
        manager->onConnectError(VOICESDK_ERROR_bad_password);
        manager->onConnectError(VOICESDK_ERROR_bad_password);
        QCOMPARE(codes.count(), 1);
        QCOMPARE(manager->error(), QStringLiteral("Audio Error: invalid server password"));
        manager->onConnectError(4242);
        QCOMPARE(manager->error(), QStringLiteral("Audio Error: Invalid error code"));

        QSignalSpy testMode(manager.get(), &AudioConnectionManager::testModeChanged);
        // Test mode is off already, so this must not reach the library at all.
        manager->setTestMode(false);
        QVERIFY(voicesdk::callsNamed("setLocalTestMode").empty());
        // The library refuses the next call, and the manager must then keep the old value and stay
        // silent. Trying again succeeds, which makes two library calls but a single change signal.
        voicesdk::failNext(voicesdk::Call::setLocalTestMode, VOICESDK_ERROR_injected);
        manager->setTestMode(true);
        QVERIFY(!manager->testMode());
        manager->setTestMode(true);
        QVERIFY(manager->testMode());
        QCOMPARE(testMode.count(), 1);
        QCOMPARE(voicesdk::callsNamed("setLocalTestMode").size(), size_t(2));
    }

    // The talk status of a voice client reaches the participant of that id.
    void talkReachesTheParticipant()
    {
        UserModel users;
        // Only the talk status is wired here, not allTalkStopped, so the flag can go out again
        // only through the library's own talk-stop.
        connect(manager.get(), &AudioConnectionManager::userTalkStatusChanged, &users, &UserModel::userTalking);
        // Puts the participant into the model first; the lookup below is used without a null
        // check.
        users.userUpdate(QStringLiteral("peer-id"), UserInfo {}, {});
        const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "peer-id");
        connectAll();
        QTRY_VERIFY(manager->connected());
        User* user = users.getUserById(QStringLiteral("peer-id"));
        voicesdk::setTalking(fixture::host, fixture::port, peer, true);
        QTRY_VERIFY(user->talking());
        voicesdk::setTalking(fixture::host, fixture::port, peer, false);
        QTRY_VERIFY(!user->talking());
    }

    // However the voice ends, the client itself clears every talking flag:
    // a library that loses the connection without a word (no talk-stops
    // before its status 0) leaves no participant lit.
    void nobodyTalksOnceVoiceEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dropped without farewell") << "silent";
        QTest::newRow("dropped with farewell") << "farewell";
        QTest::newRow("stopped by the client") << "stopped";
    }
    void nobodyTalksOnceVoiceEnds()
    {
        QFETCH(QString, how);
        UserModel users;
        wireToParticipants(users);
        users.userUpdate(QStringLiteral("peer-id"), UserInfo {}, {});
        users.userUpdate(QStringLiteral("self-id"), UserInfo {}, {});
        User* peerUser = users.getUserById(QStringLiteral("peer-id"));
        User* selfUser = users.getUserById(QStringLiteral("self-id"));
        const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "peer-id");
        connectAll();
        QTRY_VERIFY(manager->connected());
        // Nothing else in this test makes the own user talk: the simulated microphone is opened so
        // that both flags are lit before the voice ends.
        QCOMPARE(ts3client_openCaptureDevice(client->connectionHandlerId(), "sim", "sim:mic0"), 0u);
        voicesdk::setTalking(fixture::host, fixture::port, peer, true);
        QTRY_VERIFY(peerUser->talking() && selfUser->talking());

        // Whoever is lit as the connection reads as gone stays lit for good
        // when no talk-stop ever comes.
        bool disconnected = false;
        bool litAtDisconnect = false;
        connect(manager.get(), &AudioConnectionManager::connectedChanged, this, [&] {
            // Only the first signal that finds the connection down counts. The flags are read
            // inside the signal, so they must have been cleared before connectedChanged is
            // emitted, not merely soon after.
            if (manager->connected() || disconnected)
                return;
            disconnected = true;
            litAtDisconnect = peerUser->talking() || selfUser->talking();
        });
        // A dropped connection is still wanted and dialled again at once; the
        // server refuses that, so nothing new lights anyone after the drop.
        voicesdk::rejectNext(fixture::host, fixture::port, VOICESDK_ERROR_server_unreachable);
        if (how == "silent")
            voicesdk::dropSilently(fixture::host, fixture::port, VOICESDK_ERROR_connection_lost);
        else if (how == "farewell")
            voicesdk::drop(fixture::host, fixture::port, VOICESDK_ERROR_connection_lost);
        else
            manager->setWantConnect(false);
        QTRY_VERIFY(disconnected);
        QVERIFY(!litAtDisconnect);
        // Waits for the refused redial first. Otherwise the check for Disconnected could be met by
        // the short moment between the drop and the new attempt.
        if (how != "stopped")
            QTRY_COMPARE(starts(), 2);
        QTRY_COMPARE(manager->state(), AudioConnectionManager::Disconnected);
        fixture::settle();
        QVERIFY(!peerUser->talking());
        QVERIFY(!selfUser->talking());
        // The model logs this for a talk status whose id it does not hold, so 0 means every status
        // found its participant.
        QCOMPARE(log->count("user not found in user model"), 0);
    }

    // Leaving the room empties the participant list and ends the voice, in
    // either order. Nothing of the ended connection may reach the list
    // afterwards: the library's farewell talk-stops name participants that
    // are gone.
    void leavingSendsNoTalkToGoneParticipants_data()
    {
        QTest::addColumn<bool>("listFirst");
        QTest::newRow("list emptied, then voice stopped") << true;
        QTest::newRow("voice stopped, then list emptied") << false;
    }
    void leavingSendsNoTalkToGoneParticipants()
    {
        QFETCH(bool, listFirst);
        UserModel users;
        wireToParticipants(users);
        users.userUpdate(QStringLiteral("peer-id"), UserInfo {}, {});
        users.userUpdate(QStringLiteral("self-id"), UserInfo {}, {});
        const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "peer-id");
        // The own participant is the list's, as in the program: emptying the
        // list destroys it, which stops the voice.
        makeStream(voiceUrl());
        // The list owns this user, so the manager's pointer has to turn null by itself once
        // clearUsers() destroys it.
        manager->setUser(users.getUserById(QStringLiteral("self-id")));
        manager->setAudioMediaUpstream(stream.get());
        manager->setWantConnect(true);
        QTRY_VERIFY(manager->connected());
        QCOMPARE(ts3client_openCaptureDevice(client->connectionHandlerId(), "sim", "sim:mic0"), 0u);
        voicesdk::setTalking(fixture::host, fixture::port, peer, true);
        QTRY_VERIFY(users.getUserById(QStringLiteral("peer-id"))->talking());
        QTRY_VERIFY(users.getUserById(QStringLiteral("self-id"))->talking());

        // In the first case the wish to connect is never withdrawn: losing the user alone must end
        // the voice. In the second the flags must be out as soon as setWantConnect(false) returns,
        // before the library has reported anything.
        if (listFirst) {
            users.clearUsers();
            QTRY_COMPARE(manager->user(), nullptr);
        } else {
            manager->setWantConnect(false);
            QVERIFY(!users.getUserById(QStringLiteral("peer-id"))->talking());
            QVERIFY(!users.getUserById(QStringLiteral("self-id"))->talking());
            fixture::settle();
            users.clearUsers();
        }
        QTRY_COMPARE(client->state(), ELibTS3ConnectionState::Disconnected);
        // Gives late library events time to arrive while the list is empty; one passed on to the
        // model would be logged as an unknown user and fail the next check.
        fixture::settle();
        QCOMPARE(log->count("user not found in user model"), 0);
        QCOMPARE(users.size(), 0);
    }

    // The voice server password is the stream URL's path: no record, field
    // or library line may carry it, through connect, drop and reconnect.
    void passwordNeverLogged()
    {
        // Starts the capture again at debug level, in place of the one from init(), so that the
        // more detailed records are searched too.
        log = &LogCapture::start(flog::level::debug);
        connectAll();
        QTRY_VERIFY(manager->connected());
        voicesdk::drop(fixture::host, fixture::port, VOICESDK_ERROR_connection_lost);
        QTRY_COMPARE(starts(), 2);
        QTRY_VERIFY(manager->connected());
        manager->setAudioMediaUpstream(nullptr);
        fixture::settle();
        const auto records = log->records();
        // Guards against an empty pass: without records the loop below would check nothing. The
        // next line makes sure that the records about setting and clearing the stream, whose URL
        // holds the password, are among them.
        QVERIFY(records.size() > 10);
        QVERIFY(log->count("set audio media upstream") >= 2);
        for (const auto& r : records) {
            QVERIFY2(r.message.find(fixture::password) == std::string::npos, r.message.c_str());
            for (const auto& f : r.fields)
                QVERIFY2(f.value().find(fixture::password) == std::string::npos, (f.name() + "=" + f.value()).c_str());
        }
        // The simulated library's own call list is searched as well, which covers both starts.
        for (const std::string& c : voicesdk::calls())
            QVERIFY(c.find(fixture::password) == std::string::npos);
    }
};

// Runs without a display but with an event loop, which the QTRY macros and the manager's timers
// need.
QTEST_GUILESS_MAIN(TestAudioConnectionManager)
#include "test_audio_connection_manager.moc"
