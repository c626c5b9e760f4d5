/*
 * Runs the device manager, its list models and the voice wrapper together on a simulated library
 * whose device lists, capture level and call log are set and read through voicesdk. The tests that
 * need the wrapper build TS3Client first and AudioDeviceManager after it, because the manager
 * looks for the wrapper while it is being constructed; the locals are then destroyed in the
 * reverse order. Device changes and meter ticks arrive through the event loop, so their results
 * are waited for with the QTRY macros, while direct setter calls are checked at once.
 */
#include "../support/log_capture.h"
#include "voice/audio_device_base_model.h"
#include "voice/audio_device_info.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"
#include "voice/ts3_device_handler.h"
#include "voice_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using voicesdk::Direction;

// Qt Test runs init before and cleanup after every test function and every data row, so a test has
// to set up its own devices and modes and cannot build on what an earlier one left.
class TestAudioDeviceManager : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

private slots:
    // Spies keep signal arguments as QVariant, and the pointer type needs a registered meta type
    // to be stored there and read back with value(). Once before the first test is enough.
    void initTestCase() { qRegisterMetaType<AudioDeviceInfo*>(); }

    void init()
    {
        // start() returns a reference and only its address is kept, so the test does not own the
        // capture and must not delete it.
        log = &LogCapture::start();
        fixture::resetWorld();
    }

    void cleanup()
    {
        // The library has to finish its pending work before the allocations are counted, or a
        // block still in use would look like a leak. The wrapper and the manager were locals of
        // the test and are already destroyed here.
        QVERIFY(voicesdk::drain());
        QCOMPARE(voicesdk::liveAllocations(), 0L);
    }

    void withoutTheWrapperTheManagerIsInert()
    {
        // With no TS3Client alive, the constructor logs once and leaves the input model null. The
        // setters below must cope with that: opening the input simply has no effect.
        AudioDeviceManager devices;
        QCOMPARE(log->count("TS3 client is not initialized!"), 1);
        QVERIFY(!devices.inputDeviceModel());
        devices.setVADLevel(0.5f);
        devices.setInputOpen(true);
        QVERIFY(!devices.inputOpen());
        // Push-to-talk counts as held from the start, which is why pushToTalkRoad writes false
        // before it connects.
        QVERIFY(devices.pushToTalkActive());
    }

    void startFillsModelsAndCaptureDefaults()
    {
        TS3Client client;
        AudioDeviceManager devices;
        // The models are filled by the time the constructor returns, so no wait is needed. The
        // counts depend on the devices that resetWorld provides.
        QCOMPARE(devices.inputDeviceModel()->rowCount(), 2);
        QCOMPARE(devices.outputDeviceModel()->rowCount(), 2);
        QCOMPARE(devices.selectedInputDevice()->uniqueDeviceName(), QStringLiteral("sim:mic0"));
        const QMap<int, bool> bools { { TS3DeviceHandler::Vad, true }, { TS3DeviceHandler::Agc, true },
            { TS3DeviceHandler::EchoCanceling, true } };
        // The maps are compared whole, so an additional or missing preprocessor fails here just
        // like a wrong value.
        QCOMPARE(client.captureHandler()->boolPreProcessors(), bools);
        QCOMPARE(client.captureHandler()->intPreProcessors(), (QMap<int, int> { { 1, 0 } }));
    }

    // Unplugging the open microphone: it is closed, the default one selected
    // and opened, the row goes, and the loss is announced.
    void unpluggingTheOpenMicrophone()
    {
        TS3Client client;
        AudioDeviceManager devices;
        // The headset is not the default device. Selecting it first makes the unplugging a real
        // change of selection, back to sim:mic0.
        AudioDeviceInfo* headset = devices.getDeviceByUniqueName(QStringLiteral("sim:mic1"));
        devices.setSelectedInputDevice(headset);
        devices.setInputOpen(true);
        QVERIFY(headset->open());
        voicesdk::clearCalls();
        QSignalSpy lost(&devices, &AudioDeviceManager::inputDeviceLost);
        QSignalSpy removed(devices.inputDeviceModel(), &AudioDeviceBaseModel::deviceRemoved);
        QSignalSpy selected(&devices, &AudioDeviceManager::selectedInputDeviceChanged);

        // A list without sim:mic1 is what unplugs the headset. The notice is handled later, hence
        // the wait; once the loss has been announced, selection, models and the other spies must
        // already be up to date and are compared without waiting.
        voicesdk::setDevices(Direction::Capture, { { "Simulated Microphone", "sim:mic0" } }, "sim:mic0");
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(devices.selectedInputDevice()->uniqueDeviceName(), QStringLiteral("sim:mic0"));
        QCOMPARE(selected.count(), 1);
        QVERIFY(devices.inputOpen());
        std::vector<std::string> openClose;
        // Cuts each matching call down to its function name, the text before the bracket. Names
        // starting with getDefault are skipped, because a query such as getDefaultCaptureDevice(
        // contains the searched text too but opens or closes nothing.
        for (const std::string& c : voicesdk::calls())
            if (c.find("CaptureDevice(") != std::string::npos && c.rfind("getDefault", 0) != 0)
                openClose.push_back(c.substr(0, c.find('(')));
        // The order counts: the lost device is closed before its replacement is opened.
        QCOMPARE(openClose, (std::vector<std::string> { "closeCaptureDevice", "openCaptureDevice" }));
        QCOMPARE(voicesdk::openDevice(client.connectionHandlerId(), Direction::Capture), std::string("sim:mic0"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).value<AudioDeviceInfo*>(), headset);
        QCOMPARE(devices.inputDeviceModel()->rowCount(), 1);
    }

    // The first microphone to appear is selected, but nothing was lost.
    void firstMicrophoneIsNoLoss()
    {
        // The list must be empty before the wrapper is built, since the wrapper selects the
        // default device at start. With a microphone already selected, the new list would be a
        // loss.
        voicesdk::setDevices(Direction::Capture, {}, "");
        TS3Client client;
        AudioDeviceManager devices;
        QVERIFY(!devices.selectedInputDevice());
        QSignalSpy lost(&devices, &AudioDeviceManager::inputDeviceLost);
        voicesdk::setDevices(Direction::Capture, { { "USB Mic", "usb:1" } }, "usb:1");
        QTRY_VERIFY(devices.selectedInputDevice());
        QCOMPARE(devices.selectedInputDevice()->uniqueDeviceName(), QStringLiteral("usb:1"));
        QCOMPARE(lost.count(), 0);
        QCOMPARE(devices.inputDeviceModel()->rowCount(), 1);
    }

    void notificationBranches()
    {
        // Different mode names for the two directions let the test choose the branch by the mode
        // text alone, independently of the capture flag.
        voicesdk::setDefaultMode(Direction::Capture, "cap");
        voicesdk::setDefaultMode(Direction::Playback, "play");
        voicesdk::setDevices(Direction::Capture, {}, "");
        TS3Client client;
        AudioDeviceManager devices;
        voicesdk::clearCalls();
        devices.deviceListChanged(QString(), true);
        QCOMPARE(log->count("No device mode defined, skipping device update."), 1);
        QVERIFY(voicesdk::calls().empty());

        // A capture notice with no microphone ever listed, in the playback
        // mode, is handled as a playback notice.
        voicesdk::setDevices(Direction::Playback, { { "Simulated Headphones", "sim:spk1" } }, "sim:spk1");
        QSignalSpy outputLost(&devices, &AudioDeviceManager::outputDeviceLost);
        devices.deviceListChanged(QStringLiteral("play"), true);
        QCOMPARE(outputLost.count(), 1);
        QCOMPARE(devices.selectedOutputDevice()->uniqueDeviceName(), QStringLiteral("sim:spk1"));
        QCOMPARE(devices.outputDeviceModel()->rowCount(), 1);
    }

    void writingTheSameDeviceDoesNothing()
    {
        TS3Client client;
        AudioDeviceManager devices;
        devices.setInputOpen(true);
        // Devices are compared by unique name, so this separate object with another label still
        // counts as the selected microphone.
        AudioDeviceInfo twin(QStringLiteral("Another Name"), QStringLiteral("sim:mic0"));
        QSignalSpy selected(&devices, &AudioDeviceManager::selectedInputDeviceChanged);
        voicesdk::clearCalls();
        devices.setSelectedInputDevice(devices.selectedInputDevice());
        devices.setSelectedInputDevice(&twin);
        QVERIFY(voicesdk::calls().empty());
        QCOMPARE(selected.count(), 0);

        // A refused device is still announced, and the old one stays open.
        AudioDeviceInfo stranger(QStringLiteral("Stranger"), QStringLiteral("elsewhere"));
        devices.setSelectedInputDevice(&stranger);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(devices.selectedInputDevice()->uniqueDeviceName(), QStringLiteral("sim:mic0"));
        QVERIFY(devices.inputOpen());
    }

    void lookupPrefersTheCaptureDevice()
    {
        // One unique name in both directions makes the lookup ambiguous. A device info is a child
        // of the handler that listed it, so its parent tells which direction won.
        voicesdk::setDevices(Direction::Capture, { { "Combo", "shared" } }, "shared");
        voicesdk::setDevices(Direction::Playback, { { "Combo", "shared" } }, "shared");
        TS3Client client;
        AudioDeviceManager devices;
        AudioDeviceInfo* found = devices.getDeviceByUniqueName(QStringLiteral("shared"));
        QVERIFY(found);
        QCOMPARE(found->parent(), client.captureHandler());
        QCOMPARE(devices.getDeviceByUniqueName(QString()), nullptr);
    }

    void levelMeter()
    {
        TS3Client client;
        AudioDeviceManager devices;
        QSignalSpy enabled(&devices, &AudioDeviceManager::decibelUpdateEnabledChanged);
        devices.setDecibelUpdateEnabled(true);
        QVERIFY(devices.decibelUpdateEnabled());
        // The microphone is closed: the first tick switches the meter off.
        QTRY_COMPARE(enabled.count(), 2);
        QCOMPARE(enabled.at(1).at(0).toBool(), false);
        QVERIFY(!devices.decibelUpdateEnabled());

        devices.setInputOpen(true);
        voicesdk::setCaptureLevelDb(-15.f);
        QSignalSpy level(&devices, &AudioDeviceManager::decibelChanged);
        devices.setDecibelUpdateEnabled(true);
        // -15 dB shows as 0.5 and 20 dB as 1, the same pairs that voiceActivationFromASetting
        // checks in the other direction.
        QTRY_COMPARE(devices.decibel(), 0.5f);
        // Taken after the wait, because the number of signals up to the first level is not fixed.
        // From here exactly one more is allowed, however many ticks pass.
        const int afterFirst = level.count();
        voicesdk::setCaptureLevelDb(20.f);
        QTRY_COMPARE(devices.decibel(), 1.f);
        // Ticks with an unchanged level in between announced nothing.
        QCOMPARE(level.count(), afterFirst + 1);
        // Switching off puts the shown level back to 0 immediately, without waiting for a tick.
        devices.setDecibelUpdateEnabled(false);
        QCOMPARE(devices.decibel(), 0.f);
    }

    void voiceActivationFromASetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("db");
        QTest::newRow("number") << QVariant(0.5) << -15;
        QTest::newRow("number text") << QVariant("1") << 20;
        QTest::newRow("not a number") << QVariant("loud") << 7;
        QTest::newRow("invalid") << QVariant() << 7;
    }

    void voiceActivationFromASetting()
    {
        QFETCH(QVariant, value);
        QFETCH(int, db);
        TS3Client client;
        AudioDeviceManager devices;
        // 7 is a value that neither valid row produces. A row that still reads 7 afterwards shows
        // that the unusable setting wrote nothing.
        client.captureHandler()->setPreProcessorConfig(TS3DeviceHandler::VoiceActivationLevel, 7);
        devices.setVADVariant(value);
        QCOMPARE(client.captureHandler()->intPreProcessors().value(TS3DeviceHandler::VoiceActivationLevel), db);
    }

    void modelUpdate_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::newRow("fill") << QStringList {} << QStringList { "a", "b" } << QStringList { "a", "b" } << 2 << 0;
        QTest::newRow("unchanged") << QStringList { "a", "b" } << QStringList { "a", "b" } << QStringList { "a", "b" }
                                   << 0 << 0;
        // Device b keeps its place while a goes and c comes, giving one signal of each kind.
        // Clearing and refilling the model would give two of each.
        QTest::newRow("swap one") << QStringList { "a", "b" } << QStringList { "b", "c" } << QStringList { "b", "c" }
                                  << 1 << 1;
        // a' has the unique name a, so it counts as present already: the old entry stays and its
        // name still reads a.
        QTest::newRow("renamed keeps its row")
            << QStringList { "a" } << QStringList { "a'" } << QStringList { "a" } << 0 << 0;
    }

    void modelUpdate()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, given);
        QFETCH(QStringList, rows);
        QFETCH(int, added);
        QFETCH(int, removed);
        // "x'" is device x under another name.
        std::vector<std::unique_ptr<AudioDeviceInfo>> owned;
        // Turns a' into name a' with unique name a. The model gets plain pointers, so owned keeps
        // the objects alive; being declared before the model, it is also destroyed after it.
        auto make = [&owned](const QStringList& names) {
            QList<AudioDeviceInfo*> list;
            for (const QString& n : names) {
                owned.push_back(std::make_unique<AudioDeviceInfo>(n, QString(n).remove('\'')));
                list.append(owned.back().get());
            }
            return list;
        };
        AudioDeviceBaseModel model;
        model.update(make(before));
        QSignalSpy add(&model, &AudioDeviceBaseModel::deviceAdded);
        QSignalSpy remove(&model, &AudioDeviceBaseModel::deviceRemoved);
        QSignalSpy empty(&model, &AudioDeviceBaseModel::emptyChanged);
        model.update(make(given));
        QStringList names;
        for (int i = 0; i < model.rowCount(); ++i)
            names << model.getFromIndex(i)->name();
        QCOMPARE(names, rows);
        QCOMPARE(add.count(), added);
        QCOMPARE(remove.count(), removed);
        // emptyChanged comes once per update, even in the row where nothing changes.
        QCOMPARE(empty.count(), 1);
        // Reads row 0, so every data row must leave at least one device in the model.
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).value<AudioDeviceInfo*>(), model.getFromIndex(0));
        // One past the last row is out of range: data() answers with an invalid QVariant and
        // getFromIndex() with null.
        QVERIFY(!model.data(model.index(0).sibling(rows.size(), 0), 257).isValid());
        QCOMPARE(model.getFromIndex(rows.size()), nullptr);
    }

    // Push-to-talk on, no key held: the input stays off once connected; the
    // key switches it on and the own voice client starts talking.
    void pushToTalkRoad()
    {
        TS3Client client;
        AudioDeviceManager devices;
        // Carries the key state from the manager to the wrapper. It has to be in place before the
        // first write below, or that change would be missed.
        connect(&devices, &AudioDeviceManager::pushToTalkActiveChanged, &client, &TS3Client::setPushToTalkActive);
        devices.setPushToTalkActive(false); // what the interface writes once loaded
        devices.setInputOpen(true);
        QVERIFY(fixture::connectClient(client, "self-id"));
        const uint64_t h = client.connectionHandlerId();
        fixture::settle();
        QCOMPARE(voicesdk::selfInputDeactivated(h), 1);
        QVERIFY(!voicesdk::ownTalking(h));

        QSignalSpy talk(&client, &TS3Client::talkStatusChanged);
        // The input is switched within this call, so it is compared directly. The talk status
        // comes back from the library later and has to be waited for.
        devices.setPushToTalkActive(true);
        QCOMPARE(voicesdk::selfInputDeactivated(h), 0);
        QTRY_COMPARE(talk.count(), 1);
        QCOMPARE(talk.at(0), (QList<QVariant> { QStringLiteral("self-id"), true }));
        devices.setPushToTalkActive(false);
        QCOMPARE(voicesdk::selfInputDeactivated(h), 1);
        QTRY_COMPARE(talk.count(), 2);
        QCOMPARE(talk.at(1).at(1).toBool(), false);
    }
};

// Timers and queued notices need an application object with an event loop, but no display. The moc
// include that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAudioDeviceManager)
#include "test_audio_device_manager.moc"
