/*
 * Exercises the capture and playback handlers of a TS3Client against a simulated voice library:
 * choosing a device, opening and closing it, passing on pre-processor settings and converting
 * levels. A typical test builds a local client, takes one of its handlers, arranges devices or an
 * injected failure through the voicesdk functions, and then checks handler state, recorded library
 * calls and log records together. Order matters: an injected failure hits the next matching call,
 * so it is armed right before the step under test. Clients are locals, so they are destroyed
 * before cleanup counts the library's allocations.
 */
#include "../support/log_capture.h"
#include "voice/audio_device_info.h"
#include "voice/ts3_client.h"
#include "voice/ts3_device_handler.h"
#include "voice_fixture.h"

#include <QSignalSpy>
#include <QtTest>

using voicesdk::Direction;

// QtTest runs init and cleanup around each data row as well as each plain test, so no row sees the
// log or devices of the one before. The log pointer is borrowed from LogCapture::start() and is
// not deleted here.
class TestTS3DeviceHandler : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

    // Tests pass element 0 alone to unplug the headset, and the whole list to plug it back in.
    static std::vector<voicesdk::Device> microphones()
    {
        return { { "Simulated Microphone", "sim:mic0" }, { "Simulated Headset Mic", "sim:mic1" } };
    }

    // Asks the handler for its devices anew on each call, so the result reflects the latest
    // setDevices. The pointer is the handler's own object, which lets tests compare identity; an
    // id that is not listed gives nullptr.
    static AudioDeviceInfo* byId(TS3DeviceHandler* h, const QString& id)
    {
        for (AudioDeviceInfo* d : h->queryAvailableDevices())
            if (d->uniqueDeviceName() == id)
                return d;
        return nullptr;
    }

private slots:
    void init()
    {
        log = &LogCapture::start();
        fixture::resetWorld();
    }

    // Anything the library handed out and the wrapper did not give back during the test shows up
    // here as a count above zero.
    void cleanup() { QCOMPARE(voicesdk::liveAllocations(), 0L); }

    // The column "which" is a keyword that selectRefusals turns into a device, because the real
    // pointers exist only once a client has been built. "null" matches no branch there and leaves
    // the pointer null.
    void selectRefusals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("null") << "null"
                              << "Device is not valid.";
        QTest::newRow("invalid") << "invalid"
                                 << "Device is not valid.";
        QTest::newRow("already selected") << "selected"
                                          << "Device is already selected.";
        QTest::newRow("other direction's device") << "speaker"
                                                  << "Cannot select a non cached device. Query device first.";
        QTest::newRow("unplugged") << "unplugged"
                                   << "Cannot select a non attached device!";
    }

    // Each refusal must log its own message exactly once and leave both the selection and the old
    // device's selected flag untouched.
    void selectRefusals()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        AudioDeviceInfo* before = capture->selectedDevice();
        // An empty id is what makes this device invalid; it is a local object that the handler has
        // never listed.
        AudioDeviceInfo invalid(QString(), QStringLiteral("x"));
        AudioDeviceInfo* device = nullptr;
        if (which == "invalid")
            device = &invalid;
        else if (which == "selected")
            device = before;
        else if (which == "speaker")
            device = client.playbackHandler()->selectedDevice();
        else if (which == "unplugged") {
            // The headset must be looked up before it is unplugged. That puts it in the handler's
            // cache, so the refusal is about attachment; after the unplugging, byId would return
            // nullptr and the row would test the null case instead.
            device = byId(capture, "sim:mic1");
            voicesdk::setDevices(Direction::Capture, { microphones()[0] }, "sim:mic0");
        }
        QSignalSpy deselected(before, &AudioDeviceInfo::selectedChanged);
        // Drops whatever building the client and preparing the device logged, so the count below
        // covers selectDevice alone.
        log->clear();
        capture->selectDevice(device);
        QCOMPARE(log->count(message.toStdString()), 1);
        QCOMPARE(capture->selectedDevice(), before);
        QCOMPARE(deselected.count(), 0);
        QVERIFY(voicesdk::drain());
    }

    // Selecting while the handler is closed is pure bookkeeping: the flag passes from the old
    // device to the new one, and the library is asked neither to open nor to close anything.
    void selectingMovesTheFlagWithoutOpening()
    {
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        AudioDeviceInfo* old = capture->selectedDevice();
        AudioDeviceInfo* headset = byId(capture, "sim:mic1");
        capture->selectDevice(headset);
        QCOMPARE(capture->selectedDevice(), headset);
        QVERIFY(headset->selected());
        QVERIFY(!old->selected());
        QVERIFY(voicesdk::callsNamed("openCaptureDevice").empty());
        QVERIFY(voicesdk::callsNamed("closeCaptureDevice").empty());
    }

    // The cache is never pruned: a device that returns is the same object;
    // a new name under the same id is a new device.
    void deviceObjectsOutliveUnplugging()
    {
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        AudioDeviceInfo* headset = byId(capture, "sim:mic1");
        QVERIFY(headset);
        voicesdk::setDevices(Direction::Capture, { microphones()[0] }, "sim:mic0");
        QVERIFY(!capture->isDeviceAttached(headset));
        voicesdk::setDevices(Direction::Capture, microphones(), "sim:mic0");
        // Compares pointers, not ids: anyone still holding the headset from before the unplugging
        // sees the same object again.
        QCOMPARE(byId(capture, "sim:mic1"), headset);
        voicesdk::setDevices(Direction::Capture, { { "Renamed Headset", "sim:mic1" } }, "sim:mic1");
        AudioDeviceInfo* renamed = byId(capture, "sim:mic1");
        QVERIFY(renamed && renamed != headset);
        // The old name and id pair is still cached although the library now lists that id under
        // another name, so both parts together identify a device.
        QVERIFY(capture->isDeviceCached("Simulated Headset Mic", "sim:mic1"));
        QVERIFY(voicesdk::drain());
    }

    // Values set while closed reach the library after the next open, bools
    // before ints, each in key order; one refused value does not stop the rest.
    void preProcessorsFollowEveryOpen()
    {
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        // Set in an order that differs from the expected one: vad before denoise and agc_level
        // before voiceactivation_level. Passing therefore proves that the handler sorts by key and
        // does not replay the calls.
        capture->setPreProcessorConfig(TS3DeviceHandler::Vad, false);
        capture->setPreProcessorConfig(TS3DeviceHandler::Denoise, true);
        capture->setPreProcessorConfig(TS3DeviceHandler::AgcLevel, 3);
        capture->setPreProcessorConfig(TS3DeviceHandler::VoiceActivationLevel, -15);
        QVERIFY(voicesdk::callsNamed("setPreProcessorConfigValue").empty());

        voicesdk::clearCalls();
        // Hits only the first setting sent, which is denoise. It is still recorded as a call but
        // missing from the applied values, while the three after it go through.
        voicesdk::failNext(voicesdk::Call::setPreProcessorConfigValue, VOICESDK_ERROR_injected);
        const uint64_t h = client.connectionHandlerId();
        QVERIFY(capture->openSelectedDevice(h));
        const std::string id = std::to_string(h);
        const std::vector<std::string> expected { "openCaptureDevice(" + id + ",sim,sim:mic0)",
            "setPreProcessorConfigValue(" + id + ",denoise,true)", "setPreProcessorConfigValue(" + id + ",vad,false)",
            "setPreProcessorConfigValue(" + id + ",voiceactivation_level,-15)",
            "setPreProcessorConfigValue(" + id + ",agc_level,3)" };
        // Keeps only the open call and the settings, so other library calls made along the way do
        // not disturb the comparison.
        std::vector<std::string> seen;
        for (const std::string& c : voicesdk::calls())
            if (c.rfind("open", 0) == 0 || c.rfind("setPre", 0) == 0)
                seen.push_back(c);
        QCOMPARE(seen, expected);
        QCOMPARE(log->count("Error while setting pre-processor"), 1);
        const auto applied = voicesdk::preprocessor(h);
        QVERIFY(!applied.count("denoise"));
        QCOMPARE(applied.at("agc_level"), std::string("3"));

        // While open a change goes out at once, with the others of its kind.
        voicesdk::clearCalls();
        capture->setPreProcessorConfig(TS3DeviceHandler::AgcMaxGain, 9);
        // Three calls for one change: the two ints set earlier, voiceactivation_level and
        // agc_level, are sent again together with agc_max_gain, while the bools are not.
        QCOMPARE(voicesdk::callsNamed("setPreProcessorConfigValue").size(), size_t(3));
        QCOMPARE(voicesdk::preprocessor(h).at("agc_max_gain"), std::string("9"));
    }

    // The limit is exclusive: an open of exactly 1000 ms stays quiet, and one millisecond more is
    // reported.
    void slowOpenWarning_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("warnings");
        QTest::newRow("1000 ms") << qint64(1000) << 0;
        QTest::newRow("1001 ms") << qint64(1001) << 1;
    }

    void slowOpenWarning()
    {
        QFETCH(qint64, durationMs);
        QFETCH(int, warnings);
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        qint64 now = 5000;
        // Every reading returns the current time and then advances it, so two successive readings
        // lie durationMs apart: 5000 and 6001 in the second row, a difference of 1001. No real
        // waiting is needed.
        capture->setClock([&now, durationMs] {
            const qint64 t = now;
            now += durationMs;
            return t;
        });
        QVERIFY(capture->openSelectedDevice(client.connectionHandlerId()));
        const auto rec = log->withMessage("__openDevice took very long");
        QCOMPARE(int(rec.size()), warnings);
        if (warnings)
            QCOMPARE(rec[0].field("duration_ms"), QString::number(durationMs));
    }

    // The injected error applies to one call only, so the same open succeeds when repeated. A
    // failed close leaves the handler open, so it can be tried again.
    void failedOpenAndClose()
    {
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        const uint64_t h = client.connectionHandlerId();
        QSignalSpy open(capture, &TS3DeviceHandler::openChanged);
        voicesdk::failNext(voicesdk::Call::openDevice, VOICESDK_ERROR_injected);
        QVERIFY(!capture->openSelectedDevice(h));
        QVERIFY(!capture->isOpen());
        QCOMPARE(log->count("Error while opening device"), 1);
        QVERIFY(capture->openSelectedDevice(h));
        QVERIFY(capture->selectedDevice()->open());
        voicesdk::failNext(voicesdk::Call::closeDevice, VOICESDK_ERROR_injected);
        QVERIFY(!capture->closeSelectedDevice(h));
        QVERIFY(capture->isOpen());
        // The single signal comes from the successful open; neither the failed open nor the failed
        // close may announce a change.
        QCOMPARE(open.count(), 1);
        QCOMPARE(log->count("Error while closing device"), 1);
    }

    void closeWithoutASelectionStillCloses()
    {
        // Must come before the client is built, because the handler looks for its default device
        // then and logs that there is none.
        voicesdk::setDevices(Direction::Capture, {}, "");
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        QVERIFY(!capture->selectedDevice());
        QCOMPARE(log->count("Error getting default capture device"), 1);
        QSignalSpy open(capture, &TS3DeviceHandler::openChanged);
        // Closing without a selection logs the problem yet returns true and emits openChanged,
        // whereas opening without one returns false.
        QVERIFY(capture->closeSelectedDevice(client.connectionHandlerId()));
        QCOMPARE(log->count("Device to close is invalid or null"), 1);
        QCOMPARE(open.count(), 1);
        QVERIFY(!capture->openSelectedDevice(client.connectionHandlerId()));
        QCOMPARE(log->count("Unable to open device. No device selected or selected device is invalid"), 1);
    }

    void playbackHasNoPreProcessingOrLevel()
    {
        TS3Client client;
        TS3DeviceHandler* playback = client.playbackHandler();
        playback->setPreProcessorConfig(TS3DeviceHandler::Denoise, true);
        playback->setVADLevel(0.5f);
        QVERIFY(playback->boolPreProcessors().isEmpty());
        QVERIFY(playback->intPreProcessors().isEmpty());
        QVERIFY(playback->openSelectedDevice(client.connectionHandlerId()));
        QCOMPARE(playback->getDecibelLastPeriod(), 0.f);
        // Matches the three input-only calls made on the playback handler: the setting, the VAD
        // level and the decibel reading. Opening it adds none.
        QCOMPARE(log->count("Failed check for type input device"), 3);
    }

    // The rows fit db = level * 70 - 50, so 0.5 gives 35 - 50 = -15. Levels outside 0 to 1 are
    // logged and held at the nearer end, and NaN ends at the lower one.
    void voiceActivationLevel_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<int>("db");
        QTest::addColumn<int>("errors");
        QTest::newRow("-0.5") << -0.5f << -50 << 1;
        QTest::newRow("0") << 0.f << -50 << 0;
        QTest::newRow("0.5") << 0.5f << -15 << 0;
        QTest::newRow("1") << 1.f << 20 << 0;
        QTest::newRow("1.5") << 1.5f << 20 << 1;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << -50 << 1;
    }

    void voiceActivationLevel()
    {
        QFETCH(float, level);
        QFETCH(int, db);
        QFETCH(int, errors);
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        // Opened first so that the level reaches the library at once, which lets the test compare
        // the stored and the applied value.
        QVERIFY(capture->openSelectedDevice(client.connectionHandlerId()));
        capture->setVADLevel(level);
        QCOMPARE(capture->intPreProcessors().value(TS3DeviceHandler::VoiceActivationLevel), db);
        QCOMPARE(voicesdk::preprocessor(client.connectionHandlerId()).at("voiceactivation_level"), std::to_string(db));
        QCOMPARE(log->count("Attempted to set invalid VAD level"), errors);
    }

    // The reverse mapping, (db + 50) / 70 held within 0 to 1: -15 gives 35 / 70 = 0.5. The last
    // two rows use 0 dB, which would read as about 0.71, so a result of 0 shows that the value was
    // not used.
    void inputLevel_data()
    {
        QTest::addColumn<float>("db");
        QTest::addColumn<QString>("state");
        QTest::addColumn<float>("level");
        QTest::newRow("-80") << -80.f << "open" << 0.f;
        QTest::newRow("-50") << -50.f << "open" << 0.f;
        QTest::newRow("-15") << -15.f << "open" << 0.5f;
        QTest::newRow("20") << 20.f << "open" << 1.f;
        QTest::newRow("35") << 35.f << "open" << 1.f;
        QTest::newRow("read failure") << 0.f << "failing" << 0.f;
        QTest::newRow("closed") << 0.f << "closed" << 0.f;
    }

    void inputLevel()
    {
        QFETCH(float, db);
        QFETCH(QString, state);
        QFETCH(float, level);
        TS3Client client;
        TS3DeviceHandler* capture = client.captureHandler();
        if (state != "closed")
            QVERIFY(capture->openSelectedDevice(client.connectionHandlerId()));
        // Armed after the open, so the failure meets the level reading. A closed device also
        // yields 0, but without an error in the log.
        if (state == "failing")
            voicesdk::failNext(voicesdk::Call::getPreProcessorInfoValueFloat, VOICESDK_ERROR_injected);
        voicesdk::setCaptureLevelDb(db);
        QCOMPARE(capture->getDecibelLastPeriod(), level);
        QCOMPARE(log->count("Could not get last decibel value"), state == "failing" ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestTS3DeviceHandler)
#include "test_ts3_device_handler.moc"
