/*
 * Checks how a pointer is sampled into mouse states relative to a region, and how a receiver
 * exposes the states of a stream. UserInputCapture reads a FakePointer and, in two cases, a clock
 * lambda; both look at locals of the case, which must outlive the capture. Those cases set pointer
 * and time, then invoke captureTimeout by hand. The receiver case uses no capture and emits the
 * stream's signal itself.
 */
#include "input/user_input_capture.h"
#include "input/user_input_receiver.h"
#include "platform/pointer_source.h"
#include "stream/marlix_stream.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A pointer the test moves and clicks.
class FakePointer : public PointerSource {
public:
    // Keeps the address and not a copy, so what a case changes in its sample is seen at the next
    // query. The sample stays owned by the case.
    explicit FakePointer(Sample* sample)
        : sample_(sample)
    {
    }
    bool query(Sample* sample) override
    {
        *sample = *sample_;
        return true;
    }
    bool cursor(Cursor*) override { return false; }

private:
    Sample* sample_;
};

UserInputMouseState stateOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<UserInputMouseState>();
}

} // namespace

// The pointer of a shared region, sampled and shown on the other side.
class TestUserInput : public QObject {
    Q_OBJECT

private slots:
    // Has to come before the spies, which need the type known to record it as a signal argument.
    void initTestCase() { UserInputMouseState::registerType(); }

    void relativePosition_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPointF>("relative");
        QTest::newRow("top left") << QPoint(100, 100) << QPointF(0, 0);
        // (299 - 100) / 200 is 0.995 and (199 - 100) / 100 is 0.99: the last pixel inside stays
        // below 1.
        QTest::newRow("bottom right") << QPoint(299, 199) << QPointF(0.995, 0.99);
        // x = 300 is the first column outside a region that starts at 100 and is 200 wide. One
        // coordinate outside turns both into -1.
        QTest::newRow("right of it") << QPoint(300, 150) << QPointF(-1, -1);
        QTest::newRow("above it") << QPoint(150, 99) << QPointF(-1, -1);
    }
    void relativePosition()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPointF, relative);
        QCOMPARE(UserInputCapture::relativePosition(pointer, QRect(100, 100, 200, 100)), relative);
    }

    // A resting pointer is sent about every 100 ms, a button at once; without
    // a region nothing is sampled; disabling sends the empty state.
    void samplingRules()
    {
        PointerSource::Sample pointer;
        pointer.position = QPoint(150, 120);
        qint64 now = 1000;
        UserInputCapture capture(std::make_unique<FakePointer>(&pointer), [&] { return now; });
        QSignalSpy states(&capture, &UserInputCapture::newMouseState);
        auto poll = [&](qint64 at) {
            now = at;
            // Called by name; the result is false if no such invokable method exists. No event
            // loop runs between polls, so the capture's own timer adds no samples.
            QVERIFY(QMetaObject::invokeMethod(&capture, "captureTimeout"));
        };

        capture.enable(true);
        poll(1016);
        poll(1200);
        QCOMPARE(states.count(), 0); // no region yet
        capture.setCaptureRegion(QRect(100, 100, 200, 100));
        poll(1216);
        QCOMPARE(states.count(), 1); // 216 ms since enabling
        // (150 - 100) / 200 gives 0.25, and (120 - 100) / 100 gives 0.2 for y.
        QCOMPARE(stateOf(states, 0).x, 0.25);
        QCOMPARE(stateOf(states, 0).y, 0.2);
        QCOMPARE(stateOf(states, 0).position, QPoint(150, 120));
        // The last state went out at 1216. These polls come 16 and 96 ms later, too early for a
        // resting pointer; the one at 1328 is 112 ms later and sends.
        poll(1232);
        poll(1312);
        QCOMPARE(states.count(), 1);
        poll(1328);
        QCOMPARE(states.count(), 2);

        pointer.right = true;
        poll(1344);
        // Only 16 ms after the last state, so the changed button alone caused this one.
        QCOMPARE(states.count(), 3);
        QVERIFY(stateOf(states, 2).right && !stateOf(states, 2).left && !stateOf(states, 2).other);
        pointer.right = false;
        pointer.middle = true;
        pointer.position = QPoint(400, 400);
        poll(1360);
        QCOMPARE(states.count(), 4);
        // The middle button is reported as other, and a button change is sent even with the
        // pointer outside the region.
        QVERIFY(stateOf(states, 3).other);
        QCOMPARE(stateOf(states, 3).x, -1.0);

        capture.enable(false);
        // enable(false) emits this state itself, without a poll.
        QCOMPARE(states.count(), 5);
        const UserInputMouseState off = stateOf(states, 4);
        QVERIFY(!off.left && !off.right && !off.other);
        QCOMPARE(off.position, QPoint(-1, -1));
        QCOMPARE(off.x, -1.0);
        QCOMPARE(off.y, -1.0);
    }

    // A clock set back an hour must not silence a resting pointer for an hour.
    void restingSamplesGoOnAfterTheClockWentBack()
    {
        PointerSource::Sample pointer;
        pointer.position = QPoint(150, 120);
        qint64 now = 10000000;
        UserInputCapture capture(std::make_unique<FakePointer>(&pointer), [&] { return now; });
        capture.setCaptureRegion(QRect(100, 100, 200, 100));
        QSignalSpy states(&capture, &UserInputCapture::newMouseState);
        // Takes a step and not a time, so a negative value turns the clock back.
        auto poll = [&](qint64 step) {
            now += step;
            QVERIFY(QMetaObject::invokeMethod(&capture, "captureTimeout"));
        };
        capture.enable(true);
        poll(112);
        QCOMPARE(states.count(), 1);
        poll(-3600000);
        // The clock now reads earlier than the last sample, and the state is sent at once. Timing
        // then restarts from the new time: 16 ms later is too early, 112 ms later sends again.
        QCOMPARE(states.count(), 2);
        poll(16);
        QCOMPARE(states.count(), 2);
        poll(96);
        QCOMPARE(states.count(), 3);
    }

    void pollsOnItsOwnTimer()
    {
        PointerSource::Sample pointer;
        pointer.position = QPoint(10, 10);
        UserInputCapture capture(std::make_unique<FakePointer>(&pointer));
        capture.setCaptureRegion(QRect(0, 0, 100, 100));
        QSignalSpy states(&capture, &UserInputCapture::newMouseState);
        capture.enable(true);
        // wait runs the event loop, so here the capture's timer does the polling.
        QVERIFY(states.wait(5000));
        QCOMPARE(stateOf(states, 0).x, 0.1);
    }

    void receiverFollowsOneStream()
    {
        UserInputReceiver receiver;
        auto* stream = new MarlixStream(QUrl("marlix://127.0.0.1/stream"), false, QString(), {});
        QSignalSpy source(&receiver, &UserInputReceiver::sourceChanged);
        receiver.setSource(stream);
        receiver.setSource(stream);
        QCOMPARE(source.count(), 1);

        QSignalSpy position(&receiver, &UserInputReceiver::mousePositionRelativeChanged);
        QSignalSpy left(&receiver, &UserInputReceiver::mouseButtonLeftDownChanged);
        QSignalSpy right(&receiver, &UserInputReceiver::mouseButtonRightDownChanged);
        QSignalSpy other(&receiver, &UserInputReceiver::mouseButtonOtherDownChanged);
        UserInputMouseState state;
        state.x = 0.5;
        state.y = 0.25;
        state.left = true;
        emit stream->mouseStateOut(state);
        emit stream->mouseStateOut(state);
        // The position is announced for each state, the buttons only when they change.
        QCOMPARE(position.count(), 2); // even when nothing moved
        QCOMPARE(left.count(), 1);
        QCOMPARE(right.count(), 0);
        QCOMPARE(other.count(), 0);
        QCOMPARE(receiver.mousePositionRelative(), QPointF(0.5, 0.25));
        QVERIFY(receiver.mouseButtonLeftDown());

        // Deleting the stream must clear the receiver's source and announce it, the second
        // sourceChanged.
        delete stream;
        QCOMPARE(source.count(), 2);
        QVERIFY(!receiver.source());
    }
};

QTEST_MAIN(TestUserInput)
#include "test_user_input.moc"
