/*
 * Types keys into a private X server and checks that a GlobalKeyListener carries them to a
 * KeyCombinationListener. The test injects the keys through XTest on a display connection of its
 * own, so they come from a second X client. Results cross the server asynchronously, so the checks
 * on the combination poll with a 10-second timeout. initTestCase has to open the connection before
 * key is used, and main starts the server before the cases run.
 */
#include "../support/xvfb_test_main.h"
#include "input/global_key_listener.h"
#include "input/key_combination_listener.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Keys typed by a real X server of the test's own.
class TestGlobalKeysX11 : public QObject {
    Q_OBJECT

private:
    // The test's own connection, as another program on the desktop.
    Display* display_ = nullptr;

    // A keysym names a symbol, but XTest takes a physical key, so the keycode comes from the
    // server's current mapping. Keys stay down in the server until released, so an unmatched press
    // would leak into the next case.
    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
        // Without the round trip the fake event could stay in Xlib's output buffer while the
        // caller waits for its effect. False keeps queued events, which heldAcrossFocusChanges
        // reads later.
        XSync(display_, False);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        display_ = XOpenDisplay(nullptr);
        QVERIFY(display_);
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        QVERIFY(XTestQueryExtension(display_, &event, &error, &major, &minor));
    }

    void cleanupTestCase()
    {
        // The pointer is still null when initTestCase failed before opening the display.
        if (display_)
            XCloseDisplay(display_);
    }

    void typedKeysReachACombination()
    {
        GlobalKeyListener global;
        QSignalSpy downs(&global, &GlobalKeyListener::keyDown);
        QSignalSpy ups(&global, &GlobalKeyListener::keyUp);
        KeyCombinationListener combination;
        combination.setKeyList({ Qt::Key_Control, Qt::Key_A });
        QCOMPARE(global.status(), GlobalKeyListener::Installed);

        key(XK_Control_L, true);
        key(XK_a, true);
        QTRY_VERIFY_WITH_TIMEOUT(combination.pressed(), 10000);
        // The combination needed both keys, so both keyDown signals are recorded by now and the
        // two indexes are valid.
        QCOMPARE(downs.at(0).at(0).value<Qt::Key>(), Qt::Key_Control);
        QCOMPARE(downs.at(1).at(0).value<Qt::Key>(), Qt::Key_A);
        key(XK_a, false);
        QTRY_VERIFY_WITH_TIMEOUT(!combination.pressed(), 10000);
        QCOMPARE(ups.at(0).at(0).value<Qt::Key>(), Qt::Key_A);
        key(XK_Control_L, false);
        QTRY_COMPARE_WITH_TIMEOUT(ups.count(), 2, 10000);

        // Shift does not turn a digit into the character above it, and the
        // keypad digits count without NumLock.
        combination.setKeyList({ Qt::Key_Shift, Qt::Key_3, Qt::Key_2 });
        key(XK_Shift_R, true);
        key(XK_3, true);
        // KP_Down is what the keypad's 2 gives with NumLock off; it has to count as Qt::Key_2 to
        // complete the list.
        key(XK_KP_Down, true);
        QTRY_VERIFY_WITH_TIMEOUT(combination.pressed(), 10000);
        key(XK_KP_Down, false);
        key(XK_3, false);
        key(XK_Shift_R, false);
        QTRY_VERIFY_WITH_TIMEOUT(!combination.pressed(), 10000);

        // Without keys the connection is closed, and a new one opens later.
        combination.setKeyList({});
        QCOMPARE(global.status(), GlobalKeyListener::NotInstalled);
        combination.setKeyList({ Qt::Key_Space });
        QCOMPARE(global.status(), GlobalKeyListener::Installed);
        key(XK_space, true);
        QTRY_VERIFY_WITH_TIMEOUT(combination.pressed(), 10000);
        key(XK_space, false);
        QTRY_VERIFY_WITH_TIMEOUT(!combination.pressed(), 10000);
    }

    // Push-to-talk held in our window goes on while another program takes
    // the focus, and every key still reaches the program that has it.
    void heldAcrossFocusChanges()
    {
        GlobalKeyListener global;
        KeyCombinationListener combination;
        combination.setKeyList({ Qt::Key_Shift, Qt::Key_B });

        QWindow ours;
        ours.resize(200, 100);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours, 10000));
        ours.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&ours, 10000));
        key(XK_Shift_L, true);

        const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 300, 0, 200, 100, 0, 0, 0);
        // Key events go only to clients that select them, so the mask is set before B is typed.
        XSelectInput(display_, other, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XMapRaised(display_, other);
        XSync(display_, False);
        // Mapping is asynchronous: focus can only go to a viewable window.
        XEvent event;
        XWindowAttributes attributes {};
        QTRY_VERIFY_WITH_TIMEOUT(
            XGetWindowAttributes(display_, other, &attributes) && attributes.map_state == IsViewable, 10000);
        XSetInputFocus(display_, other, RevertToParent, CurrentTime);
        XSync(display_, False);
        QTRY_VERIFY_WITH_TIMEOUT(!ours.isActive(), 10000);

        key(XK_b, true);
        QTRY_VERIFY_WITH_TIMEOUT(combination.pressed(), 10000);
        key(XK_Shift_L, false);
        QTRY_VERIFY_WITH_TIMEOUT(!combination.pressed(), 10000);
        key(XK_b, false);

        bool otherGotB = false;
        // key synced after B's release, so the events for the other window have already arrived
        // and no waiting is needed.
        while (XPending(display_) > 0) {
            XNextEvent(display_, &event);
            // Shift was down when B was typed. Index 0 looks up the unshifted symbol, so the match
            // is XK_b and not XK_B.
            if (event.type == KeyPress && event.xkey.window == other && XLookupKeysym(&event.xkey, 0) == XK_b)
                otherGotB = true;
        }
        QVERIFY(otherGotB);
        XDestroyWindow(display_, other);
        XSync(display_, False);
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestGlobalKeysX11>(argc, argv, [](XvfbServer& xvfb) { return xvfb.start("640x480x24"); });
}

#include "test_global_keys_x11.moc"
