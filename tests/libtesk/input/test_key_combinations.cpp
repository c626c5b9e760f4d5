/*
 * Injects virtual-key events into a fake keyboard hook and checks what KeyCombinationListener and
 * KeyRecorder make of them. For each case init builds a GlobalKeyListener around a new fake. The
 * combination types are not handed that listener, yet their keys come through it, so it has to
 * exist before they register any. Events reach them in a later event-loop turn, which press and
 * release run. The fake also counts installs and uninstalls, which shows whether registrations
 * were returned.
 */
#include "input/global_key_listener.h"
#include "input/key_combination_listener.h"
#include "input/key_recorder.h"
#include "platform/keyboard_hook_fake.h"
#include "utils/keys.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Virtual-key codes of the keys the cases press.
constexpr unsigned int VkA = 0x41;
constexpr unsigned int VkB = 0x42;
constexpr unsigned int VkLShift = 0xA0;
constexpr unsigned int VkRShift = 0xA1;
constexpr unsigned int VkLControl = 0xA2;

// Virtual-key code and whether it went down, for each event the keyboard reports.
using Events = QList<QPair<unsigned int, bool>>;

// Signals carry the keys in list order, not in the order pressed: with Shift down first, the log
// still reads "Ctrl,Shift".
const QList<int> ControlShift { Qt::Key_Control, Qt::Key_Shift };

// An empty list gives an empty string, so a logged change to no keys reads "keyList " with the
// trailing space.
QString listText(const QList<int>& keys)
{
    QStringList names;
    for (int key : keys)
        names << utils::keyName(key);
    return names.join(QLatin1Char(','));
}

// Every signal of a combination listener as one line, in emission order.
class CombinationLog : public QObject {
public:
    // The log is the context object of each connection, so destroying it ends them. Cases declare
    // it after the combination, so it goes first and sees nothing from the combination's
    // destructor.
    explicit CombinationLog(KeyCombinationListener* l)
    {
        connect(l, &KeyCombinationListener::combinationPressed, this,
            [this](const QList<int>& k) { lines << "pressed " + listText(k); });
        connect(l, &KeyCombinationListener::combinationReleased, this,
            [this](const QList<int>& k) { lines << "released " + listText(k); });
        // The bool is formatted as a number, hence "pressedChanged 1" and "pressedChanged 0" in
        // the expected lines.
        connect(l, &KeyCombinationListener::pressedChanged, this,
            [this](bool p) { lines << QStringLiteral("pressedChanged %1").arg(p); });
        connect(l, &KeyCombinationListener::keyListChanged, this,
            [this](const QList<int>& k) { lines << "keyList " + listText(k); });
    }
    QStringList lines;
};

} // namespace

class TestKeyCombinations : public QObject {
    Q_OBJECT

private:
    // Owned by global_, so it must not be used once global_ is reset.
    KeyboardHookFake* hook_ = nullptr;
    std::unique_ptr<GlobalKeyListener> global_;

    // A key transition seen by the keyboard, then the event-loop turn that
    // carries it to the combination types.
    void press(unsigned int vk) { hookEvent(vk, KeyboardHook::KeyDown); }
    void release(unsigned int vk) { hookEvent(vk, KeyboardHook::KeyUp); }
    // inject alone does not reach the combination types; the processEvents call delivers the
    // event, so callers can check results right after this returns.
    void hookEvent(unsigned int vk, unsigned int message)
    {
        hook_->inject(vk, message);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        auto hook = std::make_unique<KeyboardHookFake>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty.
        hook_ = hook.get();
        global_ = std::make_unique<GlobalKeyListener>(std::move(hook));
    }

    // Runs after the case's local objects are gone, so they return their keys while the listener
    // still lives, except where a case resets it earlier.
    void cleanup() { global_.reset(); }

    void combinationInAnyOrder_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QStringList>("expected");
        // One full cycle: the combination signal comes before pressedChanged, both when pressing
        // and when releasing.
        const QStringList once { "pressed Ctrl,Shift", "pressedChanged 1", "released Ctrl,Shift", "pressedChanged 0" };
        QTest::newRow("control, shift, release shift")
            << Events { { VkLControl, true }, { VkLShift, true }, { VkLShift, false }, { VkLControl, false } } << once;
        QTest::newRow("shift, control, release shift")
            << Events { { VkLShift, true }, { VkLControl, true }, { VkLShift, false }, { VkLControl, false } } << once;
        QTest::newRow("control, shift, release control")
            << Events { { VkLControl, true }, { VkLShift, true }, { VkLControl, false }, { VkLShift, false } } << once;
        // The second Control down, the second Shift down and both events of A must add no lines,
        // so eight events still give one cycle.
        QTest::newRow("repeats and other keys change nothing") << Events { { VkLControl, true }, { VkLControl, true },
            { VkA, true }, { VkLShift, true }, { VkLShift, true }, { VkA, false }, { VkLShift, false },
            { VkLControl, false } } << once;
        // Both shift codes stand for Qt::Key_Shift. Four shift events while Control is held must
        // still give one press and one release.
        QTest::newRow("either shift completes and breaks it") << Events { { VkLControl, true }, { VkRShift, true },
            { VkLShift, true }, { VkLShift, false }, { VkRShift, false }, { VkLControl, false } }
                                                              << once;
        // Control stays down, so each Shift tap is a cycle of its own: two downs and two ups give
        // the four lines twice, and the final Control release adds none.
        QTest::newRow("tapping one key while the other is held") << Events { { VkLControl, true }, { VkLShift, true },
            { VkLShift, false }, { VkLShift, true }, { VkLShift, false }, { VkLControl, false } }
                                                                 << once + once;
        // Control is up again before Shift goes down, so the two are not held together at any
        // moment.
        QTest::newRow("never complete") << Events { { VkLControl, true }, { VkLControl, false }, { VkLShift, true } }
                                        << QStringList();
    }

    void combinationInAnyOrder()
    {
        QFETCH(Events, events);
        QFETCH(QStringList, expected);
        KeyCombinationListener combination;
        combination.setKeyList(ControlShift);
        // Created after setKeyList, so the keyList line is not part of the expected output.
        CombinationLog log(&combination);
        for (const auto& e : events)
            hookEvent(e.first, e.second ? KeyboardHook::KeyDown : KeyboardHook::KeyUp);
        QCOMPARE(log.lines, expected);
    }

    void keysArriveOneTurnLate()
    {
        KeyCombinationListener combination;
        combination.setKeyList({ Qt::Key_A });
        // Injected without processEvents to show the state before delivery; QTRY_VERIFY then runs
        // the event loop that brings the key.
        hook_->inject(VkA, KeyboardHook::KeyDown);
        QVERIFY(!combination.pressed());
        QTRY_VERIFY(combination.pressed());
    }

    void writingTheKeyList()
    {
        KeyCombinationListener combination;
        CombinationLog log(&combination);
        combination.setKeyList(ControlShift);
        // Two keys were registered but the hook went in once: it is shared by the registrations
        // and not installed per key.
        QCOMPARE(hook_->installs(), 1);

        // The same keys in the same order: no re-registration, no signal.
        combination.setKeyList(QList<int> { Qt::Key_Control, Qt::Key_Shift });
        QCOMPARE(log.lines, QStringList { "keyList Ctrl,Shift" });
        QCOMPARE(hook_->uninstalls(), 0);

        // Another order is another list: every key is returned, then taken again.
        combination.setKeyList({ Qt::Key_Shift, Qt::Key_Control });
        QCOMPARE(log.lines.last(), QStringLiteral("keyList Shift,Ctrl"));
        // Returning both keys before taking them again leaves no registration for a moment, so the
        // hook is removed and installed a second time.
        QCOMPARE(hook_->uninstalls(), 1);
        QCOMPARE(hook_->installs(), 2);

        // Replaced while held: the old combination breaks before the new list is announced.
        press(VkLShift);
        press(VkLControl);
        QVERIFY(combination.pressed());
        // Drops the lines of the press, so the next comparison shows the order of the replacement
        // alone.
        log.lines.clear();
        combination.setKeyList({ Qt::Key_A });
        QCOMPARE(log.lines, (QStringList { "released Shift,Ctrl", "pressedChanged 0", "keyList A" }));
        QVERIFY(!combination.pressed());
        // The keys of the old list went on being held; they are not the new list's.
        press(VkA);
        QVERIFY(combination.pressed());

        // An empty list leaves the object released and deaf.
        combination.setKeyList({});
        // The three removals are the reordering, the change to A and this emptying.
        QCOMPARE(hook_->uninstalls(), 3);
        // With no registration left the hook is out. This one brings it back, so B travels through
        // the listener and the silence below really tests the combination.
        global_->registerKey(Qt::Key_B);
        log.lines.clear();
        press(VkB);
        QCOMPARE(log.lines, QStringList());
    }

    void aRepeatedKeyNeverCompletes()
    {
        KeyCombinationListener combination;
        // The list names A twice, and a single key going down must not complete it.
        combination.setKeyList({ Qt::Key_A, Qt::Key_A });
        press(VkA);
        QVERIFY(!combination.pressed());
        release(VkA);
        // Registered twice, so both registrations must be returned to remove the hook.
        combination.setKeyList({});
        QVERIFY(!hook_->installed());
    }

    void destructorReturnsTheKeys()
    {
        auto combination = std::make_unique<KeyCombinationListener>();
        combination->setKeyList(ControlShift);
        // Shift is now registered twice, by the combination and here. Had the destructor returned
        // too many, the hook would be gone at the first check; had it returned too few, it would
        // still be there at the second.
        global_->registerKey(Qt::Key_Shift);
        combination.reset();
        QVERIFY(hook_->installed());
        global_->unregisterKey(Qt::Key_Shift);
        QVERIFY(!hook_->installed());
    }

    // The QML engine is destroyed before the listener, but a combination that
    // outlives it must not reach the dead listener.
    void outlivingTheListener()
    {
        KeyCombinationListener combination;
        KeyRecorder recorder;
        combination.setKeyList(ControlShift);
        recorder.setEnabled(true);
        // The calls below would normally return and take keys at the listener. With it gone they
        // must still work, as must the destructors of both objects at the end of the case.
        global_.reset();
        combination.setKeyList({ Qt::Key_A });
        recorder.setEnabled(false);
        QVERIFY(!combination.pressed());
    }

    void recorderFollowsHeldKeys()
    {
        KeyRecorder recorder;
        QSignalSpy changes(&recorder, &KeyRecorder::pressedKeysChanged);
        QSignalSpy pressed(&recorder, &KeyRecorder::keyPressed);
        QSignalSpy released(&recorder, &KeyRecorder::keyReleased);
        QSignalSpy enabled(&recorder, &KeyRecorder::enabledChanged);

        recorder.setEnabled(true);
        // Enabling what is already enabled emits nothing, so the count stays at one.
        recorder.setEnabled(true);
        QCOMPARE(enabled.count(), 1);
        press(VkB);
        press(VkA);
        press(VkA);
        press(VkLShift);
        release(VkA);
        // Held keys keep the order in which they went down, and removing A from the middle leaves
        // B and Shift in place.
        QCOMPARE(recorder.pressedKeys(), (QList<int> { Qt::Key_B, Qt::Key_Shift }));

        // Each pair is the new list followed by the list before it, so the second half of a row
        // repeats the first half of the row above.
        const QList<QPair<QList<int>, QList<int>>> expected {
            { { Qt::Key_B }, {} },
            { { Qt::Key_B, Qt::Key_A }, { Qt::Key_B } },
            { { Qt::Key_B, Qt::Key_A, Qt::Key_Shift }, { Qt::Key_B, Qt::Key_A } },
            { { Qt::Key_B, Qt::Key_Shift }, { Qt::Key_B, Qt::Key_A, Qt::Key_Shift } },
        };
        // Five events give four changes, because the repeated down of A changes nothing.
        QCOMPARE(changes.count(), expected.size());
        for (int i = 0; i < changes.count(); ++i) {
            QCOMPARE(changes.at(i).at(0).value<QList<int>>(), expected[i].first);
            QCOMPARE(changes.at(i).at(1).value<QList<int>>(), expected[i].second);
        }
        QCOMPARE(pressed.count(), 3);
        QCOMPARE(pressed.at(2).at(0).toInt(), int(Qt::Key_Shift));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).toInt(), int(Qt::Key_A));
    }

    void disablingTheRecorderDropsItsKeysSilently()
    {
        global_->registerKey(Qt::Key_A);
        auto recorder = std::make_unique<KeyRecorder>();
        recorder->setEnabled(true);
        press(VkA);
        press(VkB);
        QCOMPARE(recorder->pressedKeys().size(), 2);

        // The spies start after the presses, so their counts cover the disabling alone.
        QSignalSpy changes(recorder.get(), &KeyRecorder::pressedKeysChanged);
        QSignalSpy released(recorder.get(), &KeyRecorder::keyReleased);
        QSignalSpy enabled(recorder.get(), &KeyRecorder::enabledChanged);
        recorder->setEnabled(false);
        QVERIFY(recorder->pressedKeys().isEmpty());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(released.count(), 0);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.at(0).at(0).toBool(), false);
        // B was still down when the recorder was disabled; its late release must not show up
        // either.
        release(VkB);
        QCOMPARE(changes.count(), 0);

        // Every registration of the recorder was returned, and only those:
        // the one of A made here still holds the hook.
        QVERIFY(hook_->installed());
        recorder->setEnabled(true);
        // Destroyed while enabled, the recorder has to return its registrations itself, and again
        // must not take the one of A made here.
        recorder.reset();
        QVERIFY(hook_->installed());
        global_->unregisterKey(Qt::Key_A);
        QVERIFY(!hook_->installed());
    }

    void keyListText_data()
    {
        // The text does not follow the list's order: FN comes first, then Shift, Ctrl, Meta and
        // Alt, then the remaining keys by ascending code.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("fn, modifiers, then keys")
            << QList<int> { 0x41, Qt::Key_Shift, 0x0100004F, Qt::Key_Control } << "FN + Shift + Ctrl + A";
        QTest::newRow("modifier order") << QList<int> { Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Control, Qt::Key_Shift }
                                        << "Shift + Ctrl + Meta + Alt";
        // The codes are 0x20 for Space, 0x31 for 1, 0x42 for B and a far larger one for Up, which
        // gives the expected order.
        QTest::newRow("other keys by code")
            << QList<int> { Qt::Key_B, Qt::Key_Up, Qt::Key_1, Qt::Key_Space } << "Space + 1 + B + Up";
        QTest::newRow("one key") << QList<int> { Qt::Key_Escape } << "Esc";
        QTest::newRow("empty") << QList<int>() << "";
    }

    void keyListText()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, text);
        // The recorder is not enabled: formatting a list needs no held keys.
        KeyRecorder recorder;
        QCOMPARE(recorder.keyList2String(keys), text);
    }

    // The way the push-to-talk control uses it: a key list from a JavaScript array.
    void fromQml()
    {
        // Both types have to be registered before the component is compiled, or the import and the
        // type names in its source would not resolve.
        KeyCombinationListener::registerType();
        KeyRecorder::registerType();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nimport zediva 1.0\n"
                          "QtObject {\n"
                          "  property KeyCombinationListener ptt: KeyCombinationListener {\n"
                          "    keyList: [Qt.Key_Control, Qt.Key_A] }\n"
                          "  property KeyRecorder recorder: KeyRecorder {}\n"
                          "  property string text: recorder.keyList2String(ptt.keyList)\n"
                          "  property bool talking: ptt.pressed\n"
                          "}",
            QUrl());
        // create gives null on failure, and the check then prints the QML error. Declared after
        // the engine, root is destroyed before it.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("text").toString(), QStringLiteral("Ctrl + A"));
        press(VkLControl);
        press(VkA);
        QVERIFY(root->property("talking").toBool());
        // Releasing one of the two keys is enough to end the talking, though A is still held.
        release(VkLControl);
        QVERIFY(!root->property("talking").toBool());
    }
};

QTEST_MAIN(TestKeyCombinations)
#include "test_key_combinations.moc"
