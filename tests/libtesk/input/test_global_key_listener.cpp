/*
 * Checks how GlobalKeyListener turns the virtual-key codes and messages of a keyboard hook into
 * keyDown and keyUp signals for registered Qt keys, and when it installs and removes that hook.
 * init() gives every test, and every data row, a new listener on a KeyboardHookFake: inject()
 * stands in for the keyboard, counters show installs and uninstalls, and two signal spies record
 * what comes out. Events go nowhere until a key is registered, so tests register first and inject
 * afterwards. The code table and the X11 keysym conversion are also called directly, without a
 * listener.
 */
#include "../support/log_capture.h"
#include "input/global_key_listener.h"
#include "platform/keyboard_hook_fake.h"
#include "platform/keyboard_hook_x11.h"

#include <QSignalSpy>
#include <QtTest>

#include <X11/keysym.h>

#include <memory>

namespace {

constexpr unsigned int Down = KeyboardHook::KeyDown;
constexpr unsigned int Up = KeyboardHook::KeyUp;

// Virtual-key code and message of each event the keyboard reports.
using Events = QList<QPair<int, int>>;

// The keys of a spy on keyDown or keyUp, in order.
QList<int> keysOf(const QSignalSpy& spy)
{
    QList<int> keys;
    // Each entry of the spy is the argument list of one emission. Argument 0 holds the key, and
    // the enum converts to int so that it can be compared with the lists in the data rows.
    for (const QList<QVariant>& args : spy)
        keys << args.at(0).value<Qt::Key>();
    return keys;
}

} // namespace

class TestGlobalKeyListener : public QObject {
    Q_OBJECT

private:
    // Borrowed pointer: init() hands ownership of the fake to the listener, so this must not be
    // used once listener_ is reset.
    KeyboardHookFake* hook_ = nullptr;
    std::unique_ptr<GlobalKeyListener> listener_;

    // One listener on a fake keyboard, with spies on what it reports.
    std::unique_ptr<QSignalSpy> downs_;
    std::unique_ptr<QSignalSpy> ups_;

private slots:
    void init()
    {
        auto hook = std::make_unique<KeyboardHookFake>();
        // Taken before the move below, which leaves the local pointer empty.
        hook_ = hook.get();
        listener_ = std::make_unique<GlobalKeyListener>(std::move(hook));
        downs_ = std::make_unique<QSignalSpy>(listener_.get(), &GlobalKeyListener::keyDown);
        ups_ = std::make_unique<QSignalSpy>(listener_.get(), &GlobalKeyListener::keyUp);
    }

    void cleanup()
    {
        downs_.reset();
        ups_.reset();
        // Goes after the spies that watch it. Resetting is harmless when a test has already
        // emptied listener_.
        listener_.reset();
    }

    // Registrations are counted per key: the hook goes in with the first one and comes out when
    // the last one is returned.
    void registrationsInstallAndRemoveTheHook()
    {
        // F1 has an entry in the code table but is not a supported key, so it is refused and must
        // not install the hook.
        QVERIFY(!listener_->registerKey(Qt::Key_F1));
        QCOMPARE(hook_->installs(), 0);
        QCOMPARE(listener_->status(), GlobalKeyListener::NotInstalled);

        QVERIFY(listener_->registerKey(Qt::Key_A));
        // A second registration of the same key, given as an int, has to be returned separately.
        QVERIFY(listener_->registerKey(int(Qt::Key_A)));
        QVERIFY(listener_->registerKey(Qt::Key_Shift));
        QCOMPARE(hook_->installs(), 1);
        QCOMPARE(listener_->status(), GlobalKeyListener::Installed);

        // Of the three registrations, two for A and one for Shift, these calls return two. One A
        // is left, which keeps the hook in place.
        listener_->unregisterKey(Qt::Key_A);
        listener_->unregisterKey(Qt::Key_Shift);
        QVERIFY(hook_->installed());
        // An unsupported key is no registration to return.
        listener_->unregisterKey(Qt::Key_F1);
        QVERIFY(hook_->installed());
        listener_->unregisterKey(int(Qt::Key_A));
        QVERIFY(!hook_->installed());
        QCOMPARE(hook_->uninstalls(), 1);
        QCOMPARE(listener_->status(), GlobalKeyListener::NotInstalled);

        // Installed again by the next registration, removed by unregisterAllKeys
        // however many registrations remain.
        listener_->registerKey(Qt::Key_B);
        listener_->registerKey(Qt::Key_B);
        QCOMPARE(hook_->installs(), 2);
        listener_->unregisterAllKeys();
        QCOMPARE(hook_->uninstalls(), 2);
        // 0x42 is the code of B, which was registered twice until just now.
        hook_->inject(0x42, Down);
        QCOMPARE(downs_->count(), 0);
    }

    void instanceIsTheNewestLiveListener()
    {
        QCOMPARE(GlobalKeyListener::instance(), listener_.get());
        auto newer = std::make_unique<GlobalKeyListener>(std::make_unique<KeyboardHookFake>());
        QCOMPARE(GlobalKeyListener::instance(), newer.get());
        // The older listener goes first here: its destruction must not clear the pointer to the
        // newer one.
        listener_.reset();
        QCOMPARE(GlobalKeyListener::instance(), newer.get());
        newer.reset();
        QCOMPARE(GlobalKeyListener::instance(), nullptr);
    }

    void keyEvents_data()
    {
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<Events>("events");
        QTest::addColumn<QList<int>>("downs");
        QTest::addColumn<QList<int>>("ups");

        const QList<int> a { Qt::Key_A };
        QTest::newRow("auto-repeat gives one down and one up")
            << a << Events { { 0x41, Down }, { 0x41, Down }, { 0x41, Down }, { 0x41, Up } } << a << a;
        // 0xA0 and 0xA1 both map to Key_Shift, so four events on two codes come out as one down
        // and one up.
        QTest::newRow("left and right shift are one key")
            << QList<int> { Qt::Key_Shift } << Events { { 0xA0, Down }, { 0xA1, Down }, { 0xA1, Up }, { 0xA0, Up } }
            << QList<int> { Qt::Key_Shift } << QList<int> { Qt::Key_Shift };
        QTest::newRow("a release never seen down") << a << Events { { 0x41, Up } } << QList<int>() << QList<int>();
        // With Alt held, the 4 arrives as a system key message too. The ups follow the order of
        // release, 4 before Alt.
        QTest::newRow("system key messages count")
            << QList<int> { Qt::Key_Alt, Qt::Key_4 }
            << Events { { 0xA4, KeyboardHook::SysKeyDown }, { 0x34, KeyboardHook::SysKeyDown },
                   { 0x34, KeyboardHook::SysKeyUp }, { 0xA4, KeyboardHook::SysKeyUp } }
            << QList<int> { Qt::Key_Alt, Qt::Key_4 } << QList<int> { Qt::Key_4, Qt::Key_Alt };
        // B and left Shift could be registered, but here only A is.
        QTest::newRow("unregistered keys are ignored")
            << a << Events { { 0x42, Down }, { 0x42, Up }, { 0xA0, Down } } << QList<int>() << QList<int>();
        // The code is that of the registered A, so only the message value can keep these events
        // silent.
        QTest::newRow("other messages are ignored")
            << a << Events { { 0x41, 0x102 }, { 0x41, 0x0 } } << QList<int>() << QList<int>();
        // A is released and pressed again while Control stays down, so a change to one key must
        // not touch the held state of the other.
        QTest::newRow("keys are held apart")
            << QList<int> { Qt::Key_A, Qt::Key_Control }
            << Events { { 0x41, Down }, { 0xA3, Down }, { 0x41, Up }, { 0x41, Down }, { 0xA3, Up }, { 0x41, Up } }
            << QList<int> { Qt::Key_A, Qt::Key_Control, Qt::Key_A }
            << QList<int> { Qt::Key_A, Qt::Key_Control, Qt::Key_A };
    }

    void keyEvents()
    {
        QFETCH(QList<int>, registered);
        QFETCH(Events, events);
        QFETCH(QList<int>, downs);
        QFETCH(QList<int>, ups);
        for (int key : registered)
            QVERIFY(listener_->registerKey(key));
        for (const auto& e : events)
            hook_->inject(static_cast<unsigned int>(e.first), static_cast<unsigned int>(e.second));
        // Downs and ups are compared as two lists: the order is checked within each, not between
        // them.
        QCOMPARE(keysOf(*downs_), downs);
        QCOMPARE(keysOf(*ups_), ups);
    }

    void eventsOutsideTheHooksRangeAreIgnored()
    {
        listener_->registerKey(Qt::Key_A);
        hook_->inject(0x41, Down, 1);
        // 0x41 + 256 is 0x141, and the next value is 0x10041. Cut down to 8 or 16 bits
        // respectively, they would pass for A.
        hook_->inject(0x41 + 256, Down);
        hook_->inject(0x41 + 0x10000, Down);
        QCOMPARE(downs_->count(), 0);
        // Shows that the listener was working all along, and that the ignored events did not mark
        // A as held, which would make this press look like a repeat.
        hook_->inject(0x41, Down);
        QCOMPARE(keysOf(*downs_), QList<int> { Qt::Key_A });
    }

    void unregisteringAHeldKeyForgetsIt()
    {
        listener_->registerKey(Qt::Key_A);
        hook_->inject(0x41, Down);
        listener_->unregisterKey(Qt::Key_A);
        listener_->registerKey(Qt::Key_A);
        // The new registration starts with A not held, so this release has no press to match. The
        // press that follows counts as a new one and brings the downs to 2.
        hook_->inject(0x41, Up);
        QCOMPARE(ups_->count(), 0);
        hook_->inject(0x41, Down);
        QCOMPARE(downs_->count(), 2);
    }

    void failedInstallIsLoggedAndNotRetried()
    {
        LogCapture& log = LogCapture::start();
        // Has to come before the first registration, since that is what triggers the install.
        hook_->failNextInstall(KeyboardHook::NoDisplay);
        // True even though the install fails: the result tells whether the key was accepted, not
        // whether the hook works.
        QVERIFY(listener_->registerKey(Qt::Key_A));
        QCOMPARE(listener_->status(), GlobalKeyListener::InstallFailed);

        const auto records = log.withMessage("Could not SetWindowsHookEx() Keyboard events.");
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].level, int(flog::level::error));
        QCOMPARE(records[0].fieldNames(), (QStringList { "obj", "error" }));
        QCOMPARE(records[0].field("func"), QStringLiteral("GlobalKeyListener::start"));
        QCOMPARE(records[0].field("error"), QString::number(KeyboardHook::NoDisplay));
        // The expected text of obj is the listener's address, streamed as a void pointer.
        std::ostringstream address;
        address << static_cast<const void*>(listener_.get());
        QCOMPARE(records[0].field("obj"), QString::fromStdString(address.str()));

        // The fake would succeed now, but a failed listener does not try again;
        // its registrations still count.
        QVERIFY(listener_->registerKey(Qt::Key_B));
        // The fake does not count the failed attempt as an install, so 0 also shows that no second
        // attempt succeeded.
        QCOMPARE(hook_->installs(), 0);
        QCOMPARE(log.count("Could not SetWindowsHookEx() Keyboard events."), 1);
        listener_->unregisterKey(Qt::Key_A);
        listener_->unregisterKey(Qt::Key_B);
        // Returning the last registration does not turn the failure back into NotInstalled.
        QCOMPARE(listener_->status(), GlobalKeyListener::InstallFailed);
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("vk");
        QTest::addColumn<int>("key");
        // Takes the ends of the ranges and some codes between them. Digits come from two ranges:
        // 0x35 would be the main 5, while 0x65 is 0x60 + 5 on the keypad. 0x3A lies just past the
        // 9 and, like 0x00 and 0xFF, gives Key_unknown.
        const QList<QPair<int, int>> rows {
            { 0x30, Qt::Key_0 },
            { 0x39, Qt::Key_9 },
            { 0x60, Qt::Key_0 },
            { 0x65, Qt::Key_5 },
            { 0x69, Qt::Key_9 },
            { 0x41, Qt::Key_A },
            { 0x4D, Qt::Key_M },
            { 0x5A, Qt::Key_Z },
            { 0x10, Qt::Key_Shift },
            { 0xA0, Qt::Key_Shift },
            { 0xA1, Qt::Key_Shift },
            { 0x11, Qt::Key_Control },
            { 0xA2, Qt::Key_Control },
            { 0xA3, Qt::Key_Control },
            { 0x12, Qt::Key_Alt },
            { 0xA4, Qt::Key_Alt },
            { 0xA5, Qt::Key_Alt },
            { 0x5B, Qt::Key_Meta },
            { 0x5C, Qt::Key_Meta },
            { 0x1B, Qt::Key_Escape },
            { 0x20, Qt::Key_Space },
            { 0x09, Qt::Key_Tab },
            { 0x25, Qt::Key_Left },
            { 0x26, Qt::Key_Up },
            { 0x27, Qt::Key_Right },
            { 0x28, Qt::Key_Down },
            { 0x70, Qt::Key_F1 },
            { 0x87, Qt::Key_F24 },
            { 0x6B, Qt::Key_Plus },
            { 0x00, Qt::Key_unknown },
            { 0x3A, Qt::Key_unknown },
            { 0xFF, Qt::Key_unknown },
        };
        for (const auto& row : rows)
            QTest::addRow("0x%02x", row.first) << row.first << row.second;
    }

    void keyTable()
    {
        QFETCH(int, vk);
        QFETCH(int, key);
        QCOMPARE(int(GlobalKeyListener::keyForVirtualKey(static_cast<unsigned int>(vk))), key);
    }

    // Every code of the table through the hook: exactly the supported keys
    // but AltGr come out, each as the table says.
    void everyCodeReachesOnlyItsSupportedKey()
    {
        for (int key : GlobalKeyListener::supportedKeys())
            listener_->registerKey(key);
        QSet<int> seen;
        for (unsigned int vk = 0; vk < 256; ++vk) {
            // Cleared for each code, so that the lists below hold only what this one press and
            // release produced.
            downs_->clear();
            ups_->clear();
            hook_->inject(vk, Down);
            hook_->inject(vk, Up);
            const Qt::Key expected = GlobalKeyListener::keyForVirtualKey(vk);
            // False for a code such as 0x70: the table gives F1, which cannot be registered, so
            // nothing may come out.
            if (GlobalKeyListener::supportedKeys().contains(expected)) {
                QCOMPARE(keysOf(*downs_), QList<int> { expected });
                QCOMPARE(keysOf(*ups_), QList<int> { expected });
                // Several codes share a key, for example 0x10, 0xA0 and 0xA1 for Shift. The set
                // keeps it once.
                seen.insert(expected);
            } else {
                QCOMPARE(downs_->count(), 0);
                QCOMPARE(ups_->count(), 0);
            }
        }
        // The two iterators come from separate calls, so supportedKeys() must return the same
        // container each time.
        QSet<int> reachable(GlobalKeyListener::supportedKeys().begin(), GlobalKeyListener::supportedKeys().end());
        // AltGr can be registered, but no code maps to it; 0xA5 gives Key_Alt.
        reachable.remove(Qt::Key_AltGr);
        QCOMPARE(seen, reachable);
    }

    // The keysym of a key's first level to the code the table expects.
    void x11Keysyms_data()
    {
        QTest::addColumn<qulonglong>("keysym");
        QTest::addColumn<int>("vk");
        QTest::newRow("a") << qulonglong(XK_a) << 0x41;
        QTest::newRow("Z") << qulonglong(XK_Z) << 0x5A;
        QTest::newRow("7") << qulonglong(XK_7) << 0x37;
        QTest::newRow("keypad 3") << qulonglong(XK_KP_3) << 0x63;
        // Without NumLock the keypad sends navigation keysyms, yet the key must keep its digit
        // code: End sits on the 1, so 0x60 + 1 = 0x61.
        QTest::newRow("keypad 1 without NumLock") << qulonglong(XK_KP_End) << 0x61;
        QTest::newRow("keypad 0 without NumLock") << qulonglong(XK_KP_Insert) << 0x60;
        QTest::newRow("keypad 9 without NumLock") << qulonglong(XK_KP_Prior) << 0x69;
        QTest::newRow("left shift") << qulonglong(XK_Shift_L) << 0xA0;
        QTest::newRow("right control") << qulonglong(XK_Control_R) << 0xA3;
        QTest::newRow("right alt") << qulonglong(XK_Alt_R) << 0xA5;
        QTest::newRow("AltGr") << qulonglong(XK_ISO_Level3_Shift) << 0xA5;
        QTest::newRow("right super") << qulonglong(XK_Super_R) << 0x5C;
        // Shift changes the keysym of Tab, but the code has to stay that of Tab.
        QTest::newRow("shift tab") << qulonglong(XK_ISO_Left_Tab) << 0x09;
        QTest::newRow("space") << qulonglong(XK_space) << 0x20;
        QTest::newRow("escape") << qulonglong(XK_Escape) << 0x1B;
        QTest::newRow("left") << qulonglong(XK_Left) << 0x25;
        QTest::newRow("down") << qulonglong(XK_Down) << 0x28;
        QTest::newRow("F12") << qulonglong(XK_F12) << 0x7B;
        // 0 stands for no code, and the table turns it into Key_unknown.
        QTest::newRow("return has no code") << qulonglong(XK_Return) << 0;
        QTest::newRow("keypad plus has no code") << qulonglong(XK_KP_Add) << 0;
    }

    void x11Keysyms()
    {
        QFETCH(qulonglong, keysym);
        QFETCH(int, vk);
        QCOMPARE(int(KeyboardHookX11::virtualKeyForKeysym(keysym)), vk);
    }

    // The offscreen platform has no X11 session to listen to, even when a
    // DISPLAY is set.
    void x11SourceFailsOutsideX11()
    {
        LogCapture& log = LogCapture::start();
        // A second listener beside the one from init(), which registers nothing here and so adds
        // no record to the log.
        GlobalKeyListener listener(std::make_unique<KeyboardHookX11>());
        QVERIFY(listener.registerKey(Qt::Key_A));
        QCOMPARE(listener.status(), GlobalKeyListener::InstallFailed);
        const auto records = log.withMessage("Could not SetWindowsHookEx() Keyboard events.");
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].field("error"), QString::number(KeyboardHook::NotOnX11));
    }
};

// The test class is defined in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestGlobalKeyListener)
#include "test_global_key_listener.moc"
