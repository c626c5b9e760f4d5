/*
 * Checks the lifetime and signals of the voice objects: TS3Client and AudioConnectionManager allow
 * one instance each, the client starts and stops the library, and its talk status passes through
 * the manager only during a connection. Log messages are read through one hook that is installed
 * for the whole run and emptied before each test. Both objects are created as locals, since one
 * that outlived its test would make the next construction throw.
 */
#include "../support/message_capture.h"
#include "flog/flog.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "voice/audio_connection_manager.h"
#include "voice/ts3_client.h"
#include "voice_sdk.h"
#include "voice_sdk_hook.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Points into the hook that flog's global logger owns, so it is never deleted here.
MessageCapture* capture = nullptr;

// Runs the callable and returns the text of the std::runtime_error it throws, or a null string if
// it throws nothing. An exception of another type passes through and fails the test.
template <typename F> QString thrownBy(F&& make)
{
    try {
        make();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestVoiceObjects : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto hook = std::make_unique<MessageCapture>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        capture = hook.get();
        flog::global().setLevel(flog::level::debug);
        flog::global().addHook(std::move(hook));
    }

    void init()
    {
        capture->messages.clear();
        // Undoes the start failure that one of the tests injects; otherwise later clients would
        // come up without a library.
        voicesdk::setInitError(0);
    }

    void singletonsRefuseASecondInstance()
    {
        TS3Client client;
        AudioConnectionManager connections(AudioConnectionManager::Lib_TS3);
        QCOMPARE(thrownBy([] { TS3Client second; }), QStringLiteral("only once instance of TS3Client is allowed"));
        QCOMPARE(thrownBy([] { AudioConnectionManager second(AudioConnectionManager::Lib_TS3); }),
            QStringLiteral("AudioConnectionManager is a singleton and there is already an instance"));
        // A refused second construction must not replace or clear the registered instance.
        QCOMPARE(TS3Client::instance(), &client);
        QCOMPARE(AudioConnectionManager::instance(), &connections);
    }

    // The inner block ends the client's life in the middle of the test, so the state after its
    // destructor can be checked.
    void libraryLivesAsLongAsTheWrapper()
    {
        {
            TS3Client client;
            QVERIFY(voicesdk::isInitialized());
            QCOMPARE(voicesdk::handlerCount(), 1);
            QVERIFY(client.connectionHandlerId() != 0);
        }
        QVERIFY(!voicesdk::isInitialized());
        QCOMPARE(TS3Client::instance(), nullptr);
    }

    // A library that fails to start is logged; the client goes on without voice.
    void failedLibraryStartIsLoggedAndSurvived()
    {
        voicesdk::setInitError(1);
        TS3Client client;
        QVERIFY(capture->contains("Error during clientlib init"));
        QVERIFY(capture->contains("Error spawning server connection handler"));
        // Without a library no connection handler can be spawned, and the id stays 0. Calls such
        // as setPushToTalkActive must still work on such a client.
        QCOMPARE(client.connectionHandlerId(), uint64_t(0));
        client.setPushToTalkActive(false);
        QVERIFY(!client.pushToTalkActive());
    }

    // The library's own text when it has one; the two fallbacks differ on
    // purpose, the one for records carries the code.
    void errorTexts_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("known") << uint(VOICESDK_ERROR_not_initialized) << "client library not initialized"
                               << "client library not initialized";
        QTest::newRow("unknown") << 4242u << "Invalid error code"
                                 << "invalid error code 4242";
    }

    void errorTexts()
    {
        QFETCH(uint, code);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(TS3Client::errorText(code), text);
        QCOMPARE(ts3::errorMessage(code), message);
    }

    void muteListAndPushToTalkAreKept()
    {
        TS3Client client;
        QSignalSpy ptt(&client, &TS3Client::pushToTalkActiveChanged);
        client.userMuteList({ "a", "b" });
        QCOMPARE(client.muteList(), (QSet<QString> { "a", "b" }));
        QVERIFY(capture->contains("received new mute list"));
        capture->messages.clear();
        // The same two names in another order make an equal set, so this must not count as a new
        // list.
        client.userMuteList({ "b", "a" });
        QVERIFY(!capture->contains("received new mute list"));

        // Push-to-talk starts out active, so setting true changes nothing and emits nothing; only
        // the switch to false does.
        QVERIFY(client.pushToTalkActive());
        client.setPushToTalkActive(true);
        QCOMPARE(ptt.count(), 0);
        client.setPushToTalkActive(false);
        QCOMPARE(ptt.count(), 1);
    }

    // The wrapper's talk status reaches the manager's listeners while the
    // manager's own connection is under way; after it stopped that
    // connection, whatever the library still says of it goes nowhere.
    void talkStatusReachesTheConnectionManager()
    {
        // Clears the simulated library before the server is added, whose host, port and password
        // match the stream's URL below.
        voicesdk::reset();
        voicesdk::addServer("127.0.0.1", 9987, "pw");
        TS3Client client;
        AudioConnectionManager connections(AudioConnectionManager::Lib_TS3);
        QSignalSpy talk(&connections, &AudioConnectionManager::userTalkStatusChanged);
        QSignalSpy ended(&connections, &AudioConnectionManager::allTalkStopped);
        User self(QStringLiteral("self-id"), UserInfo {}, QList<MediaStreamInfo> {});
        MediaStream stream(&self,
            MediaStreamInfo(QStringLiteral("voice"), QUrl(QStringLiteral("voice://127.0.0.1:9987/pw")),
                StreamType::Audio, StreamDir::Upstream, true));
        // The client's signal is emitted by hand, so no real speech is needed. The manager has no
        // connection yet and must swallow it.
        emit client.talkStatusChanged("user-1", true);
        QCOMPARE(talk.count(), 0);

        connections.setUser(&self);
        connections.setAudioMediaUpstream(&stream);
        connections.setWantConnect(true);
        QCOMPARE(connections.state(), AudioConnectionManager::Connecting);
        emit client.talkStatusChanged("user-1", true);
        QCOMPARE(talk.count(), 1);
        QCOMPARE(talk.at(0).at(0).toString(), QStringLiteral("user-1"));
        QCOMPARE(talk.at(0).at(1).toBool(), true);

        // Taking the stream away stops the connection: listeners hear once that all talk ended,
        // and the status emitted next leaves the count at 1.
        connections.setAudioMediaUpstream(nullptr);
        QCOMPARE(ended.count(), 1);
        emit client.talkStatusChanged("user-1", false);
        QCOMPARE(talk.count(), 1);
        // The user and stream are declared after the manager and so destroyed before it; the user
        // is therefore detached while it still exists. Then the library's pending work and the
        // events it posted to this thread are run off.
        connections.setUser(nullptr);
        QVERIFY(voicesdk::drain());
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestVoiceObjects)
#include "test_voice_objects.moc"
