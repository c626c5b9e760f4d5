/*
 * Checks the voice wrapper against the simulated library through connecting, muting by nickname,
 * switching the own input, talk signals, log forwarding and destruction. Tests add remote clients
 * to the simulated server, connect with fixture::connectClient, let outstanding callbacks arrive
 * with fixture::settle and then compare the wrapper's signals with the calls and state the library
 * recorded. Failures are armed with failNext, which has to happen right before the call it should
 * hit, or with setInitError before the wrapper is built. Each wrapper must be gone when its test
 * ends, as cleanup checks.
 */
#include "../support/log_capture.h"
#include "voice/audio_device_info.h"
#include "voice/ts3_client.h"
#include "voice/ts3_device_handler.h"
#include "voice_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>

using State = ELibTS3ConnectionState;

// A test with a _data partner runs once per row, each time between init and cleanup, so every row
// starts with a new wrapper and counts its own calls and messages.
class TestTS3Client : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

private slots:
    void init()
    {
        log = &LogCapture::start();
        fixture::resetWorld();
    }

    void cleanup()
    {
        // The instance pointer must be cleared when the wrapper is destroyed. If it stayed set,
        // the constructor in the next test would throw.
        QVERIFY(!TS3Client::instance());
        // Every text, pair and list the wrapper copied was freed.
        QCOMPARE(voicesdk::liveAllocations(), 0L);
    }

    void onlyOneWrapperAndTheFirstStillWorks()
    {
        TS3Client client;
        bool threw = false;
        // The destructor does not run for an object whose constructor threw, so the failed second
        // wrapper must leave the instance pointer and the library as they were. That the first one
        // is still registered and can connect afterwards proves it.
        try {
            TS3Client second;
        } catch (const std::runtime_error& e) {
            threw = QByteArray(e.what()) == "only once instance of TS3Client is allowed";
        }
        QVERIFY(threw);
        QCOMPARE(TS3Client::instance(), &client);
        QVERIFY(fixture::connectClient(client, "me"));
    }

    void startUpSelectsTheDefaultDevicesWithoutOpening()
    {
        TS3Client client;
        QVERIFY(client.captureHandler()->selectedDevice());
        QCOMPARE(client.captureHandler()->selectedDevice()->uniqueDeviceName(), QStringLiteral("sim:mic0"));
        QCOMPARE(client.playbackHandler()->selectedDevice()->uniqueDeviceName(), QStringLiteral("sim:spk0"));
        // Selecting a device at start must not open it. The call log reaches back to before the
        // wrapper was built, so an opening during construction would be seen here.
        QVERIFY(voicesdk::callsNamed("openCaptureDevice").empty());
        QVERIFY(voicesdk::callsNamed("openPlaybackDevice").empty());
    }

    void connectFollowsTheLibraryToEstablished()
    {
        TS3Client client;
        QSignalSpy states(&client, &TS3Client::ts3ClientLibStateChanged);
        // The wrapper moves to Connecting by itself before this returns; the later states follow
        // from library callbacks and need the event loop.
        QVERIFY(client.startServerConnection("127.0.0.1", fixture::port, "me", "s3cr3t-voice-pw"));
        QCOMPARE(client.state(), State::Connecting); // before the library says anything
        QTRY_COMPARE(client.state(), State::Established);
        // The change to Connecting is among the four, since the spy was created before the start.
        // A state announced twice would break the count.
        QCOMPARE(states.count(), 4);
        QCOMPARE(QString::fromStdString(voicesdk::passwordSeenByServer()), QStringLiteral("s3cr3t-voice-pw"));
        QCOMPARE(voicesdk::identitiesCreated(), 1);

        // A true result means only that the stop was accepted. Disconnected arrives later and is
        // awaited before the next connection is started.
        QVERIFY(client.stopServerConnection());
        QTRY_COMPARE(client.state(), State::Disconnected);
        // A new attempt is a new identity.
        QVERIFY(fixture::connectClient(client, "me"));
        QCOMPARE(voicesdk::identitiesCreated(), 2);
    }

    void refusedStartIsReported()
    {
        TS3Client client;
        // Armed after the constructor, so the failure hits the connection attempt. The refusal is
        // handled within the call: it returns false, the state reads Disconnected again, and the
        // library's code goes out in one signal and its text into one log record.
        voicesdk::failNext(voicesdk::Call::startConnection, VOICESDK_ERROR_injected);
        QSignalSpy errors(&client, &TS3Client::errorOccurred);
        QVERIFY(!client.startServerConnection("127.0.0.1", fixture::port, "me", "x"));
        QCOMPARE(client.state(), State::Disconnected);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toUInt(), uint(VOICESDK_ERROR_injected));
        const auto rec = log->withMessage("connectToServer failed");
        QCOMPARE(rec.size(), size_t(1));
        QCOMPARE(rec[0].field("ts3msg"), QStringLiteral("injected failure"));
    }

    // Raw statuses through the callback: foreign handlers are ignored, an
    // error comes before the state it belongs to, unknown statuses only warn.
    void connectStatusCallback_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<int>("status");
        QTest::addColumn<uint>("error");
        QTest::addColumn<QStringList>("events");
        // Status 4 would be a visible change on the own handler, so the empty event list shows
        // that the handler id is compared first.
        QTest::newRow("foreign handler") << true << 4 << 0u << QStringList {};
        QTest::newRow("connected") << false << 2 << 0u << QStringList { "state 2" };
        QTest::newRow("establishing") << false << 3 << 0u << QStringList { "state 3" };
        // The code is passed on before the state, so a listener that reacts to Disconnected
        // already knows the reason.
        QTest::newRow("drop with error") << false << 0 << 4103u << QStringList { "error 4103", "state 0" };
        QTest::newRow("unhandled status") << false << 7 << 0u << QStringList {};
    }

    void connectStatusCallback()
    {
        QFETCH(bool, foreign);
        QFETCH(int, status);
        QFETCH(uint, error);
        QFETCH(QStringList, events);
        TS3Client client;
        QStringList seen;
        connect(
            &client, &TS3Client::errorOccurred, this, [&seen](uint c) { seen << QStringLiteral("error %1").arg(c); });
        connect(&client, &TS3Client::ts3ClientLibStateChanged, this,
            [&seen](State s) { seen << QStringLiteral("state %1").arg(int(s)); });
        // No connection was started: the status goes straight into the callback. Adding 100 to the
        // id makes it a handler the wrapper does not own.
        voicesdk::deliverStatus(client.connectionHandlerId() + (foreign ? 100 : 0), status, error);
        fixture::settle();
        QCOMPARE(seen, events);
        QCOMPARE(log->count("Unhandled TS3 connect status"), status == 7 ? 1 : 0);
        if (status == 2 || status == 3)
            QCOMPARE(int(client.state()), status);
        // The lambdas write to seen, which is declared after client and therefore destroyed before
        // it. Cutting the connections here keeps a signal sent during the wrapper's destruction
        // from reaching a list that no longer exists.
        disconnect(&client, nullptr, this, nullptr);
    }

    // Muting by nickname: the own client like any other, the last of two
    // clients with one nickname, nicknames cut to 36 characters.
    void muteList_data()
    {
        QTest::addColumn<QStringList>("remotes");
        QTest::addColumn<QStringList>("muteList");
        QTest::addColumn<QStringList>("muted"); // nicknames, "own" for ourselves, "#n" for the n-th remote
        QTest::addColumn<bool>("micMute");
        QTest::addColumn<int>("unmuted");
        // Three clients are on the server: ourselves, a and b. One is muted, which leaves 2 to
        // unmute; the own client is part of that count.
        QTest::newRow("one remote") << QStringList { "a", "b" } << QStringList { "a" } << QStringList { "#0" } << false
                                    << 2;
        // Naming ourselves also sets micMute, and the two remotes are the ones unmuted.
        QTest::newRow("self") << QStringList { "a", "b" } << QStringList { "self-id" } << QStringList { "own" } << true
                              << 2;
        // The first "a" is neither muted nor unmuted.
        QTest::newRow("duplicate nickname, last wins")
            << QStringList { "a", "a" } << QStringList { "a" } << QStringList { "#1" } << false << 1;
        // The client joins with 40 characters but is known by the first 36, so the mute list has
        // to hold the shortened name to match.
        QTest::newRow("long nickname") << QStringList { QString(40, 'x') } << QStringList { QString(36, 'x') }
                                       << QStringList { "#0" } << false << 1;
        // A name nobody carries mutes no one; a and the own client are both unmuted.
        QTest::newRow("nobody") << QStringList { "a" } << QStringList { "zed" } << QStringList {} << false << 2;
    }

    void muteList()
    {
        QFETCH(QStringList, remotes);
        QFETCH(QStringList, muteList);
        QFETCH(QStringList, muted);
        QFETCH(bool, micMute);
        QFETCH(int, unmuted);
        std::vector<uint16_t> remoteIds;
        // The remotes join before the wrapper connects, so they are all present when the list is
        // applied. Their ids are kept in row order for the #n notation.
        for (const QString& nick : remotes)
            remoteIds.push_back(voicesdk::addClient(fixture::host, fixture::port, nick.toStdString()));
        TS3Client client;
        QVERIFY(fixture::connectClient(client, "self-id"));
        fixture::settle();
        uint16_t own = 0;
        // The own id is known only once connected, so it is asked for here; a return value of 0
        // means success.
        QCOMPARE(ts3client_getClientID(client.connectionHandlerId(), &own), 0u);

        voicesdk::clearCalls();
        client.userMuteList(QSet<QString>(muteList.begin(), muteList.end()));
        std::set<uint16_t> expected;
        // Translates the notation into ids: own becomes the own id, and #1 loses its first
        // character and becomes index 1, the second remote.
        for (const QString& m : muted)
            expected.insert(m == "own" ? own : remoteIds.at(m.mid(1).toInt()));
        QCOMPARE(voicesdk::mutedClients(client.connectionHandlerId()), expected);
        QCOMPARE(client.micMute(), micMute);
        // Every other client was explicitly unmuted.
        const auto unmutes = voicesdk::callsNamed("requestUnmuteClients");
        QCOMPARE(unmutes.size(), size_t(1));
        // The text between the first and the second comma of the logged call holds the ids,
        // separated by spaces: 2 3 there would count as two clients.
        QCOMPARE(QString::fromStdString(unmutes[0]).section(',', 1, 1).split(' ').size(), unmuted);
        if (micMute)
            QCOMPARE(voicesdk::selfInputDeactivated(client.connectionHandlerId()), 1);

        // The same list again touches nothing.
        voicesdk::clearCalls();
        // Not even the client list is requested again, so an unchanged set has to be recognised
        // before any library call.
        client.userMuteList(QSet<QString>(muteList.begin(), muteList.end()));
        QVERIFY(voicesdk::calls().empty());
    }

    void muteListWaitsForAnEstablishedConnectionAndFollowsNewClients()
    {
        TS3Client client;
        // Given before there is a connection, the names are only remembered; asking for clients
        // has to wait until the connection is established.
        client.userMuteList({ "late" });
        QVERIFY(voicesdk::callsNamed("getClientList").empty());
        QVERIFY(fixture::connectClient(client, "me"));
        // Joins after the connection stands, and the mute list is not given again. Its muting can
        // therefore come only from the remembered names being applied to newcomers.
        const uint16_t late = voicesdk::addClient(fixture::host, fixture::port, "late");
        QTRY_COMPARE(voicesdk::mutedClients(client.connectionHandlerId()), std::set<uint16_t> { late });
    }

    void clientListFailures_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("warnings");
        // A missing connection is an ordinary moment for a mute list to change, so it leaves no
        // warning; other codes do.
        QTest::newRow("not connected is quiet") << uint(VOICESDK_ERROR_not_connected) << 0;
        QTest::newRow("other failure warns") << uint(VOICESDK_ERROR_injected) << 1;
    }

    void clientListFailures()
    {
        QFETCH(uint, code);
        QFETCH(int, warnings);
        TS3Client client;
        QVERIFY(fixture::connectClient(client, "me"));
        fixture::settle();
        // Connecting also causes calls and messages. They are left behind here, and the failure is
        // armed only afterwards, so that a client list requested while connecting cannot use it
        // up.
        voicesdk::clearCalls();
        log->clear();
        voicesdk::failNext(voicesdk::Call::getClientList, code);
        client.userMuteList({ "a" });
        // Without the client list no nickname can be matched to an id, so neither request may be
        // sent.
        QVERIFY(voicesdk::callsNamed("requestMuteClients").empty());
        QVERIFY(voicesdk::callsNamed("requestUnmuteClients").empty());
        QCOMPARE(log->count("update muted users failed on ts3client::getClients"), warnings);
    }

    // The own input is active exactly while push-to-talk is held and the own
    // participant is not muted, and only on an established connection.
    void inputActive_data()
    {
        QTest::addColumn<bool>("established");
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<bool>("micMute");
        QTest::addColumn<int>("deactivated");
        QTest::newRow("talk") << true << true << false << 0;
        QTest::newRow("key released") << true << false << false << 1;
        QTest::newRow("muted while held") << true << true << true << 1;
        // Without a connection the value reads -1, neither on nor off, so any attempt to switch
        // the input would show.
        QTest::newRow("not connected") << false << false << false << -1;
    }

    void inputActive()
    {
        QFETCH(bool, established);
        QFETCH(bool, pushToTalk);
        QFETCH(bool, micMute);
        QFETCH(int, deactivated);
        TS3Client client;
        if (established)
            QVERIFY(fixture::connectClient(client, "me"));
        // Muting comes first, so in the row with the key held the press arrives at an already
        // muted participant and must not switch the input on.
        client.setMicMute(micMute);
        client.setPushToTalkActive(pushToTalk);
        QCOMPARE(voicesdk::selfInputDeactivated(client.connectionHandlerId()), deactivated);
        QCOMPARE(log->count("clientInputActivated failed"), 0); // "nothing changed" is success
    }

    void failedInputSwitch_data()
    {
        QTest::addColumn<bool>("activate");
        QTest::addColumn<int>("errors");
        // A failed activation only leaves us silent and is logged. A failed deactivation can leave
        // the microphone live, so it is also reported through errorOccurred.
        QTest::newRow("activation: log only") << true << 0;
        QTest::newRow("deactivation: shown") << false << 1;
    }

    void failedInputSwitch()
    {
        QFETCH(bool, activate);
        QFETCH(int, errors);
        TS3Client client;
        // Starts from the opposite key state, so the call under test is a real change. Arming the
        // failure after connecting keeps it from hitting a switch made on the way there.
        client.setPushToTalkActive(!activate);
        QVERIFY(fixture::connectClient(client, "me"));
        QSignalSpy spy(&client, &TS3Client::errorOccurred);
        voicesdk::failNext(voicesdk::Call::setClientSelfVariableAsInt, VOICESDK_ERROR_injected);
        client.setPushToTalkActive(activate);
        QCOMPARE(log->count("clientInputActivated failed"), 1);
        QCOMPARE(spy.count(), errors);
    }

    void passwordCopy_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("buffer");
        QTest::newRow("short") << QByteArray("abc") << 8 << QByteArray("abc");
        QTest::newRow("size - 1") << QByteArray("1234567") << 8 << QByteArray("1234567");
        // The size includes the terminator: a buffer of 8 takes 7 characters, so 12345678 arrives
        // as 1234567.
        QTest::newRow("exactly the size") << QByteArray("12345678") << 8 << QByteArray("1234567");
        QTest::newRow("long") << QByteArray(20, 'p') << 8 << QByteArray(7, 'p');
        // With size 0 nothing may be written, not even the terminator, so the expected content is
        // the fill character.
        QTest::newRow("no room") << QByteArray("abc") << 0 << QByteArray("#");
    }

    void passwordCopy()
    {
        QFETCH(QByteArray, password);
        QFETCH(int, size);
        QFETCH(QByteArray, buffer);
        char out[16];
        // The fill makes untouched bytes recognisable. Without it, a missing terminator could go
        // unnoticed if the memory happened to hold a zero.
        std::memset(out, '#', sizeof out);
        ts3::copyPassword(password.constData(), out, size);
        QCOMPARE(QByteArray(out, buffer.size()), buffer);
        // Looks at the byte just behind the expected text. For abc in a buffer of 8 that is index
        // 3 and must be the terminator; with size 0 it is index 1 and must still be the fill.
        QCOMPARE(out[buffer.size()], size ? '\0' : '#');
    }

    void libraryLogLevels_data()
    {
        QTest::addColumn<int>("sdkLevel");
        QTest::addColumn<int>("level");
        QTest::newRow("critical") << 0 << int(flog::level::critical);
        QTest::newRow("error") << 1 << int(flog::level::error);
        QTest::newRow("warning") << 2 << int(flog::level::warning);
        // The numbers do not follow the order of severity: 3 gives debug while 4 gives info. The
        // levels therefore need a mapping by case and cannot be computed from the number.
        QTest::newRow("3 is debug") << 3 << int(flog::level::debug);
        QTest::newRow("info") << 4 << int(flog::level::info);
        QTest::newRow("5 is debug") << 5 << int(flog::level::debug);
    }

    void libraryLogLevels()
    {
        QFETCH(int, sdkLevel);
        QFETCH(int, level);
        TS3Client client;
        // The level is part of the text, so the record can be found by its exact message among the
        // wrapper's own output.
        const std::string line = "library line " + std::to_string(sdkLevel);
        voicesdk::emitLog(sdkLevel, line, "client", 77);
        fixture::settle();
        const auto rec = log->withMessage(line);
        QCOMPARE(rec.size(), size_t(1));
        QCOMPARE(rec[0].level, level);
        QCOMPARE(rec[0].field("obj"), QStringLiteral("ts3client_ClientLib"));
        QCOMPARE(rec[0].field("id"), QStringLiteral("77"));
        QCOMPARE(rec[0].field("channel"), QStringLiteral("client"));
    }

    void talkStatusByNickname()
    {
        const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "peer-id");
        const uint16_t gone = voicesdk::addClient(fixture::host, fixture::port, "gone-id");
        TS3Client client;
        QVERIFY(fixture::connectClient(client, "me"));
        QSignalSpy talk(&client, &TS3Client::talkStatusChanged);
        // The library reports talking by client id, while the signal must carry the nickname, so
        // the wrapper has to look the name up when the callback is handled.
        voicesdk::setTalking(fixture::host, fixture::port, peer, true);
        QTRY_COMPARE(talk.count(), 1);
        QCOMPARE(talk.at(0).at(0).toString(), QStringLiteral("peer-id"));
        QCOMPARE(talk.at(0).at(1).toBool(), true);

        // A client whose nickname cannot be read any more: dropped with a warning.
        voicesdk::removeClient(fixture::host, fixture::port, gone);
        voicesdk::setTalking(fixture::host, fixture::port, gone, true);
        fixture::settle();
        QCOMPARE(talk.count(), 1);
        QCOMPARE(log->count("failed to get user nickname from ts3"), 1);
    }

    // Whether the own side stops or the server drops the connection, every
    // client heard talking gets its talk-stop, under its nickname, before the
    // connection reads as gone: no talking indicator outlives the voice.
    void nobodyTalksOnceVoiceEnds_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("stopped") << false;
        QTest::newRow("dropped") << true;
    }
    void nobodyTalksOnceVoiceEnds()
    {
        QFETCH(bool, dropped);
        const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "peer-id");
        TS3Client client;
        QVERIFY(fixture::connectClient(client, "me"));
        QMap<QString, bool> talking;
        bool stopAfterDisconnect = false;
        // The flag is sticky: one talk signal seen while the state is already Disconnected keeps
        // it true, whatever comes later. This is how the order of the last signals is checked.
        connect(&client, &TS3Client::talkStatusChanged, this, [&](const QString& name, bool isTalking) {
            talking[name] = isTalking;
            stopAfterDisconnect = stopAfterDisconnect || client.state() == State::Disconnected;
        });
        // Opened directly in the library, past the wrapper, so that the own client talks too. Both
        // names have to be marked as talking before the voice ends, or their stops would prove
        // nothing.
        QCOMPARE(ts3client_openCaptureDevice(client.connectionHandlerId(), "sim", "sim:mic0"), 0u);
        voicesdk::setTalking(fixture::host, fixture::port, peer, true);
        QTRY_VERIFY(talking.value(QStringLiteral("me")) && talking.value(QStringLiteral("peer-id")));

        if (dropped)
            voicesdk::drop(fixture::host, fixture::port, VOICESDK_ERROR_connection_lost);
        else
            QVERIFY(client.stopServerConnection());
        QTRY_COMPARE(client.state(), State::Disconnected);
        // Gives late signals the chance to arrive, so that a talk start coming after the
        // disconnect would still be caught.
        fixture::settle();
        // The default of true makes a name that was never recorded fail as well, instead of
        // passing as not talking.
        QCOMPARE(talking.value(QStringLiteral("me"), true), false);
        QCOMPARE(talking.value(QStringLiteral("peer-id"), true), false);
        QVERIFY(!stopAfterDisconnect);
        // The stops need nicknames at a time when the library may no longer know the clients, so a
        // lookup that failed on the way would show up as this warning.
        QCOMPARE(log->count("failed to get user nickname from ts3"), 0);
    }

    // Callbacks racing the destructor: none may reach a wrapper being destroyed.
    void destructionWithCallbacksInFlight()
    {
        // The outcome depends on timing, so many short rounds are run to let the destructor meet
        // callbacks at different points.
        for (int round = 0; round < 30; ++round) {
            const uint16_t peer = voicesdk::addClient(fixture::host, fixture::port, "p" + std::to_string(round));
            auto* client = new TS3Client;
            QSignalSpy talk(client, &TS3Client::talkStatusChanged);
            client->startServerConnection("127.0.0.1", fixture::port, "me", "s3cr3t-voice-pw");
            for (int i = 0; i < 20; ++i) {
                // i % 5 runs through the statuses 0 to 4 and i % 2 turns talking on and off, so
                // status, talk and log callbacks are all under way together. No events are
                // processed before the delete.
                voicesdk::deliverStatus(client->connectionHandlerId(), i % 5, 0);
                voicesdk::setTalking(fixture::host, fixture::port, peer, i % 2);
                voicesdk::emitLog(2, "burst", "c", i);
            }
            // The destructor has to shut the library down before it returns; the next line checks
            // this, and the following round needs it to build a new wrapper. The spy may outlive
            // the client, since Qt drops the connection with the sender.
            delete client;
            QVERIFY(!voicesdk::isInitialized());
            // Delivers whatever is still queued. An event that kept a pointer to the deleted
            // wrapper would be run here.
            QCoreApplication::processEvents();
        }
    }

    void libraryStartFailureLeavesAWorkingWrapper()
    {
        // Has to be set before the wrapper exists, because the library is started in the
        // constructor. The inner block then destroys the wrapper while the error is still set, so
        // destruction after a failed start is covered too.
        voicesdk::setInitError(VOICESDK_ERROR_injected);
        {
            TS3Client client;
            QCOMPARE(log->count("Error during clientlib init"), 1);
            QCOMPARE(log->count("Error spawning server connection handler"), 1);
            // With no library there is no connection handler and the id stays 0. A start must then
            // be refused by its return value, without throwing.
            QCOMPARE(client.connectionHandlerId(), uint64_t(0));
            QVERIFY(!client.startServerConnection("127.0.0.1", fixture::port, "me", "x"));
        }
        voicesdk::setInitError(0);
    }

    void errorTexts()
    {
        QCOMPARE(TS3Client::errorText(VOICESDK_ERROR_bad_password), QStringLiteral("invalid server password"));
        // For a code the library does not know, errorText gives a fixed sentence, while
        // ts3::errorMessage puts the number into its text.
        QCOMPARE(TS3Client::errorText(4242), QStringLiteral("Invalid error code"));
        QCOMPARE(ts3::errorMessage(4242), QStringLiteral("invalid error code 4242"));
    }
};

// The waits and settle rely on queued callbacks, so an application object is needed, though no
// display.
QTEST_GUILESS_MAIN(TestTS3Client)
#include "test_ts3_client.moc"
