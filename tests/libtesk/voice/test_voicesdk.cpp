/*
 * Tests the simulated voice library directly through its C functions, without the wrapper. Each
 * test starts a fresh library with one connection handler; connection results arrive later through
 * callbacks on the library's own thread, are collected in a mutex-guarded record and are read once
 * drain has returned. Other tests cover the reduction of the machine's sound devices to a short
 * list, the polling for device changes, and the ownership of returned memory. Cleanup stops the
 * library before deleting the record, since a callback could otherwise write to freed memory.
 */
#include "voice_sdk.h"
#include "voice_sdk_hook.h"
#include "voice_sdk_system_devices.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// The stand-in's promises the voice wrapper relies on, through the C calls.
namespace {

// Filled by onStatus on the library's thread and read by the test thread, hence the mutex. It is
// made anew for each test, so status counts start from zero.
struct Seen {
    std::mutex mutex;
    std::vector<std::pair<int, unsigned int>> statuses;
    std::vector<std::thread::id> threads;
    std::string nickFromCallback;
};
Seen* seen = nullptr;
// Atomic because the library's thread raises it while the test polls it. It outlives single tests,
// so the test using it resets it first.
std::atomic<int> captureListChanges { 0 };

void onDeviceList(const char*, int capture)
{
    // Changes to the playback list are ignored, so the counter stands for capture changes alone.
    if (capture)
        captureListChanges++;
}

// Creates the parent directories, replaces earlier content and returns false if any step fails or
// the write is short.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(content) == content.size();
}

// The lock is held only for the record, not across the calls back into the library, and is taken
// again to store the nickname. std::mutex is not recursive, so keeping it would block at that
// second lock.
void onStatus(uint64_t handler, int status, unsigned int error)
{
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->statuses.emplace_back(status, error);
        seen->threads.push_back(std::this_thread::get_id());
    }
    // Calling back in from the callback thread must not deadlock.
    if (status == VOICESDK_STATUS_established) {
        uint16_t own = 0;
        char* nick = nullptr;
        if (ts3client_getClientID(handler, &own) == 0
            && ts3client_getClientVariableAsString(handler, own, VOICESDK_CLIENT_nickname, &nick) == 0) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            // Copied into a std::string first, because the text belongs to the library and is
            // freed on the next line.
            seen->nickFromCallback = nick;
            ts3client_freeMemory(nick);
        }
    }
}

// Returns a copy made under the lock, so the caller can compare it while the library's thread goes
// on adding entries.
std::vector<std::pair<int, unsigned int>> statuses()
{
    std::lock_guard<std::mutex> lock(seen->mutex);
    return seen->statuses;
}

// The nicknames of every client on the server of an established handler.
std::set<std::string> nicknames(uint64_t handler)
{
    std::set<std::string> names;
    uint16_t* ids = nullptr;
    if (ts3client_getClientList(handler, &ids) != 0)
        return names;
    // The id array has no length; a zero id marks its end.
    for (uint16_t* id = ids; *id; ++id) {
        char* nick = nullptr;
        if (ts3client_getClientVariableAsString(handler, *id, VOICESDK_CLIENT_nickname, &nick) == 0) {
            names.insert(nick);
            ts3client_freeMemory(nick);
        }
    }
    ts3client_freeMemory(ids);
    return names;
}

} // namespace

class TestVoiceSdk : public QObject {
    Q_OBJECT

    uint64_t handler = 0;

private slots:
    void init()
    {
        seen = new Seen;
        voicesdk::reset();
        voicesdk::addServer("127.0.0.1", 9987, "pw");
        // Value initialisation leaves all other callbacks null, so only status changes are
        // reported.
        ClientUIFunctions cb {};
        cb.onConnectStatusChangeCallback = onStatus;
        QCOMPARE(ts3client_initClientLib(&cb, nullptr, 4, nullptr, "/"), 0u);
        QCOMPARE(ts3client_spawnNewServerConnectionHandler(0, &handler), 0u);
    }

    void cleanup()
    {
        // This has to come before the delete: once the library is down, no status callback can
        // touch the record any more.
        QCOMPARE(ts3client_destroyClientLib(), 0u);
        QCOMPARE(voicesdk::liveAllocations(), 0L);
        delete seen;
    }

    void connectionStepsArriveOnTheLibraryThread()
    {
        QCOMPARE(ts3client_startConnection(handler, "id", "127.0.0.1", 9987, "me", nullptr, "", "pw"), 0u);
        QVERIFY(voicesdk::drain());
        using S = std::vector<std::pair<int, unsigned int>>;
        // The start call returns 0 at once, and the steps 1 to 4 come through the callback. They
        // are complete only after drain.
        QCOMPARE(statuses(), (S { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } }));
        QCOMPARE(seen->nickFromCallback, std::string("me"));
        // Every status must have come from a thread other than the test's.
        for (auto id : seen->threads)
            QVERIFY(id != std::this_thread::get_id());

        QCOMPARE(ts3client_stopConnection(handler, "leaving"), 0u);
        QVERIFY(voicesdk::drain());
        QCOMPARE(statuses().back(), (std::pair<int, unsigned int> { 0, 0 }));
        // An idle stop is no error and reports nothing.
        QCOMPARE(ts3client_stopConnection(handler, "leaving"), 0u);
        QVERIFY(voicesdk::drain());
        // Four steps up and one down make five; the second stop added nothing.
        QCOMPARE(statuses().size(), size_t(5));
    }

    // The first row names a server that init did not add, the second the right one with a wrong
    // password.
    void failedAttemptsEndInStatusZeroWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<uint>("error");
        QTest::newRow("unknown server") << QByteArray("10.0.0.9") << QByteArray("pw")
                                        << uint(VOICESDK_ERROR_server_unreachable);
        QTest::newRow("bad password") << QByteArray("127.0.0.1") << QByteArray("nope")
                                      << uint(VOICESDK_ERROR_bad_password);
    }

    void failedAttemptsEndInStatusZeroWithTheReason()
    {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, password);
        QFETCH(uint, error);
        voicesdk::setConnectTiming(1, 20);
        // Even a hopeless attempt is accepted with 0 here. The reason arrives later with status 0,
        // straight after status 1, and the steps in between are skipped.
        QCOMPARE(ts3client_startConnection(handler, "id", host, 9987, "me", nullptr, "", password), 0u);
        QVERIFY(voicesdk::drain());
        using S = std::vector<std::pair<int, unsigned int>>;
        QCOMPARE(statuses(), (S { { 1, 0 }, { 0, error } }));
    }

    void returnCodesWithAFixedMeaning()
    {
        uint16_t id = 0;
        char* nick = nullptr;
        // Asked before any connection exists; the checks below need an established one, hence the
        // start and drain that follow.
        QCOMPARE(ts3client_getClientID(handler, &id), uint(VOICESDK_ERROR_not_connected));
        QCOMPARE(ts3client_startConnection(handler, "id", "127.0.0.1", 9987, "me", nullptr, "", "pw"), 0u);
        QVERIFY(voicesdk::drain());
        QCOMPARE(ts3client_getClientVariableAsString(handler, 999, 1, &nick), uint(VOICESDK_ERROR_invalid_client));
        // A flush with nothing pending has a code of its own, which is not 0. The first set is
        // flushed with 0; setting the same value again leaves nothing to send, so the second flush
        // reports no update.
        QCOMPARE(ts3client_flushClientSelfUpdates(handler, nullptr), uint(VOICESDK_ERROR_ok_no_update));
        QCOMPARE(ts3client_setClientSelfVariableAsInt(handler, 10, 1), 0u);
        QCOMPARE(ts3client_flushClientSelfUpdates(handler, nullptr), 0u);
        QCOMPARE(ts3client_setClientSelfVariableAsInt(handler, 10, 1), 0u);
        QCOMPARE(ts3client_flushClientSelfUpdates(handler, nullptr), uint(VOICESDK_ERROR_ok_no_update));
        char* text = nullptr;
        // An unknown code yields an error instead of a text, so a caller must have its own
        // fallback and may not rely on the pointer.
        QVERIFY(ts3client_getErrorMessage(4242, &text) != 0);
    }

    // The demo's guests are on their room's voice server only: a client in
    // another room must not hear voices of participants it does not know.
    void peersStayOnTheServerNamedForThem()
    {
        qputenv("OSTREL_VOICESDK_ACCEPT_ANY", "1");
        qputenv("OSTREL_VOICESDK_PEERS", "127.0.0.1:9990=guest-a,guest-b");
        qputenv("OSTREL_VOICESDK_PEERS_TALK", "0");
        // The variables are read here, so they can be removed right afterwards and do not leak
        // into later tests.
        voicesdk::readEnvironmentNow();
        qunsetenv("OSTREL_VOICESDK_ACCEPT_ANY");
        qunsetenv("OSTREL_VOICESDK_PEERS");
        qunsetenv("OSTREL_VOICESDK_PEERS_TALK");
        uint64_t elsewhere = 0;
        // A second handler in the same library, so both connections exist side by side. It needs
        // no cleanup of its own, because destroying the library ends it.
        QCOMPARE(ts3client_spawnNewServerConnectionHandler(0, &elsewhere), 0u);
        QCOMPARE(ts3client_startConnection(handler, "id", "127.0.0.1", 9990, "me", nullptr, "", "room-1"), 0u);
        // Neither port was registered with addServer. The guests are bound to the first one, so
        // this connection must find only itself.
        QCOMPARE(ts3client_startConnection(elsewhere, "id", "127.0.0.1", 9991, "me", nullptr, "", "room-2"), 0u);
        QVERIFY(voicesdk::drain());
        QCOMPARE(nicknames(handler), (std::set<std::string> { "guest-a", "guest-b", "me" }));
        QCOMPARE(nicknames(elsewhere), (std::set<std::string> { "me" }));
    }

    // What Qt Multimedia lists of the machine's sound is cut down to what a
    // user picks: the system default and each sound card once, by the card's
    // name; ALSA's plugins are no microphones.
    void machineDevicesAreTheDefaultAndTheCards_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("listedDefault");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("defaultId");
        // Sixteen entries that shrink to three. The headset's hw entry precedes its sysdefault
        // entry, yet sysdefault is expected, so the choice does not depend on the listing order.
        const QStringList alsa { "alsa:sysdefault:CARD=PCH", "alsa:lavrate", "alsa:samplerate", "alsa:speexrate",
            "alsa:jack", "alsa:pulse", "alsa:upmix", "alsa:vdownmix", "alsa:front:CARD=PCH,DEV=0",
            "alsa:hw:CARD=PCH,DEV=0", "alsa:plughw:CARD=PCH,DEV=0", "alsa:dsnoop:CARD=PCH,DEV=0",
            "alsa:hw:CARD=Headset,DEV=0", "alsa:plughw:CARD=Headset,DEV=0", "alsa:sysdefault:CARD=Headset",
            "alsa:default" };
        QTest::newRow("ALSA") << alsa << "default"
                              << QStringList { "System default=default", "HDA Intel PCH=sysdefault:CARD=PCH",
                                     "Plantronics Headset=sysdefault:CARD=Headset" }
                              << "default";
        // The default names a hw entry that is not shown itself, so it has to be translated to the
        // entry kept for the same card.
        QTest::newRow("a card is the default")
            << alsa << "hw:CARD=Headset,DEV=0"
            << QStringList { "System default=default", "HDA Intel PCH=sysdefault:CARD=PCH",
                   "Plantronics Headset=sysdefault:CARD=Headset" }
            << "sysdefault:CARD=Headset";
        // Without a line in the card list, the card's id serves as its name, and with no
        // sysdefault entry the hw one is kept.
        QTest::newRow("card missing from the card list")
            << QStringList { "alsa:hw:CARD=Loop,DEV=0", "alsa:default" } << "default"
            << QStringList { "System default=default", "Loop=hw:CARD=Loop,DEV=0" } << "default";
        // When nothing can be picked, the default is empty too and names no missing device.
        QTest::newRow("only plugins") << QStringList { "alsa:lavrate", "alsa:jack" } << "" << QStringList() << "";
        QTest::newRow("a sound server's devices stay")
            << QStringList { "pulseaudio:alsa_input.usb-headset.mono", "alsa:speexrate", "alsa:default" }
            << "alsa_input.usb-headset.mono"
            << QStringList { "System default=default", "alsa_input.usb-headset.mono=alsa_input.usb-headset.mono" }
            << "alsa_input.usb-headset.mono";
    }
    void machineDevicesAreTheDefaultAndTheCards()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, listedDefault);
        QFETCH(QStringList, shown);
        QFETCH(QString, defaultId);
        // The bracketed word is the id found after CARD= in the device ids, and the text after the
        // dash is the name shown to the user. The indented second lines must not be taken for
        // cards.
        const std::string cards = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                  "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                  " 1 [Headset        ]: USB-Audio - Plantronics Headset\n"
                                  "                      Plantronics Headset at usb-0000:00:14.0-2, full speed\n";
        std::vector<voicesdk::detail::ListedDevice> devices;
        for (const QString& l : listed)
            devices.push_back({ l.section(':', 0, 0).toStdString(), l.section(':', 1).toStdString() });
        // Filled by pickableDevices with the id of the default, as a second result next to the
        // list.
        std::string chosen;
        QStringList got;
        for (const voicesdk::Device& d :
            voicesdk::detail::pickableDevices(devices, cards, listedDefault.toStdString(), chosen))
            got << QString::fromStdString(d.name + "=" + d.id);
        QCOMPARE(got, shown);
        QCOMPARE(QString::fromStdString(chosen), defaultId);
    }

    // Asking Qt Multimedia opens every device, so the poll asks only when a
    // sound card came or went, or when the look at the cards is too old to
    // trust (a headset only the sound server knows of).
    void machineDevicesAreQueriedOnlyOnAChange_data()
    {
        // With 60000 ms the age limit cannot expire during the test, so only the new card can
        // cause a query. With 300 ms no card file changes, and age alone must do it.
        QTest::addColumn<int>("queryMs");
        QTest::addColumn<bool>("cardPlugged");
        QTest::newRow("a USB headset's card appears") << 60000 << true;
        QTest::newRow("only the sound server sees the headset") << 300 << false;
    }
    void machineDevicesAreQueriedOnlyOnAChange()
    {
        QFETCH(int, queryMs);
        QFETCH(bool, cardPlugged);
        // The library that init started must go first, since the device source and the callback
        // are set up before the new start. Cleanup then destroys the second one.
        QCOMPARE(ts3client_destroyClientLib(), 0u);
        QTemporaryDir root;
        // The card files lie under a temporary root, so the test can plug in a card by writing
        // files and does not depend on the machine's hardware.
        QVERIFY(writeFile(root.filePath("proc/asound/cards"), " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"));
        QVERIFY(writeFile(root.filePath("dev/snd/pcmC0D0c"), ""));
        // Shared: the library thread may still query once this function has returned.
        auto headset = std::make_shared<std::atomic<bool>>(false);
        voicesdk::useSystemDevices(root.path().toStdString(),
            [headset](std::vector<voicesdk::Device>& capture, std::string& captureDefault,
                std::vector<voicesdk::Device>& playback, std::string& playbackDefault) {
                capture = { { "Built-in Microphone", "hw:0,0" } };
                if (*headset)
                    capture.push_back({ "USB Headset", "hw:1,0" });
                captureDefault = "hw:0,0";
                playback = { { "Built-in Speakers", "hw:0,0" } };
                playbackDefault = "hw:0,0";
            });
        // Looks at the cards every 10 ms, which gives some thirty looks during the 300 ms wait
        // below; queryMs is the age at which a query is due anyway.
        voicesdk::setSystemDevicePolling(10, queryMs);
        captureListChanges = 0;
        ClientUIFunctions cb {};
        cb.onDeviceListCallback = onDeviceList;
        QCOMPARE(ts3client_initClientLib(&cb, nullptr, 4, nullptr, "/"), 0u);
        QCOMPARE(voicesdk::systemDeviceQueries(), 1);
        // The first query replaced the simulated devices.
        QTRY_COMPARE(int(captureListChanges), 1);
        // Skipped for the short age limit, where a further query during the wait is expected.
        if (queryMs > 10000) {
            // Many polls of unchanged cards.
            QTest::qWait(300);
            QCOMPARE(voicesdk::systemDeviceQueries(), 1);
        }

        *headset = true;
        if (cardPlugged) {
            QVERIFY(writeFile(root.filePath("proc/asound/cards"),
                " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n 1 [Headset        ]: USB-Audio - USB Headset\n"));
            QVERIFY(writeFile(root.filePath("dev/snd/pcmC1D0c"), ""));
        }
        // The first change was the switch from the simulated devices, the second is the headset.
        // The wait is needed because the library's thread reports it.
        QTRY_COMPARE(int(captureListChanges), 2);
        char*** list = nullptr;
        QCOMPARE(ts3client_getCaptureDeviceList("sim", &list), 0u);
        QStringList names;
        // A null pair ends the list. Texts go before their pair, and the list goes last, because
        // each is reached through the next.
        for (char*** pair = list; *pair; ++pair) {
            names << QString::fromUtf8((*pair)[0]);
            ts3client_freeMemory((*pair)[0]);
            ts3client_freeMemory((*pair)[1]);
            ts3client_freeMemory(*pair);
        }
        ts3client_freeMemory(list);
        QCOMPARE(names, (QStringList { "Built-in Microphone", "USB Headset" }));
    }

    // Every pair, text and list is the library's to free; a second free of
    // the same pointer is refused.
    void allocationsAreCountedUntilFreed()
    {
        const long before = voicesdk::liveAllocations();
        char*** list = nullptr;
        QCOMPARE(ts3client_getCaptureDeviceList("sim", &list), 0u);
        // The list itself plus three blocks for each of the two simulated microphones, name, id
        // and the pair holding them: 1 + 2 * 3 = 7.
        QCOMPARE(voicesdk::liveAllocations(), before + 1 + 2 * 3);
        for (char*** pair = list; *pair; ++pair) {
            ts3client_freeMemory((*pair)[0]);
            ts3client_freeMemory((*pair)[1]);
            ts3client_freeMemory(*pair);
        }
        QCOMPARE(ts3client_freeMemory(list), 0u);
        QCOMPARE(voicesdk::liveAllocations(), before);
        // Only the pointer's value is passed again. The refusal shows that the library knows which
        // blocks it has handed out.
        QCOMPARE(ts3client_freeMemory(list), uint(VOICESDK_ERROR_invalid_argument));
    }
};

QTEST_GUILESS_MAIN(TestVoiceSdk)
#include "test_voicesdk.moc"
