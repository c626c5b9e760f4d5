// The reading rules of a relay stream, on a clock of the test's own: when a
// hold keeps the relay waiting for too long, which frames then pass, what is
// silence, which pongs still measure the path, and how the read share holds.

#include "stream/stream_read_control.h"

#include <QtTest>

#include <chrono>

namespace {

struct Fixture {
    qint64 nowMs = 1000;
    std::chrono::nanoseconds cpuNow { 0 };
    StreamReadControl control { 0.1, 1, [this] { return nowMs; }, [this] { return cpuNow; } };

    Fixture()
    {
        StreamReadControl::Limits limits;
        limits.silenceMs = 1000;
        limits.holdMs = 500;
        control.setLimits(limits);
    }
};

// Two holders: only their addresses count.
int consumer = 0;
int other = 0;

} // namespace

class TestStreamReadControl : public QObject {
    Q_OBJECT

private slots:
    // Each step: a wait in ms, then an event. What counts as heard is a read
    // or a dispatched message; bytes that wait are no silence, held or not.
    void silence_data()
    {
        QTest::addColumn<QStringList>("steps"); // "wait:event"
        QTest::addColumn<bool>("bytesWaiting");
        QTest::addColumn<bool>("silent");
        QTest::newRow("nothing for longer than the limit") << QStringList { "1001:-" } << false << true;
        QTest::newRow("nothing for just the limit") << QStringList { "1000:-" } << false << false;
        QTest::newRow("bytes waiting after a long while") << QStringList { "30000:-" } << true << false;
        QTest::newRow("held and served from our buffer: each dispatch is heard") << QStringList { "0:hold", "600:heard",
            "600:release", "0:heard", "0:hold", "600:heard", "600:-" } << false << false;
        QTest::newRow("held with nothing waiting is silence like any other")
            << QStringList { "0:hold", "1500:-" } << false << true;
        QTest::newRow("a new connection counts from its start")
            << QStringList { "5000:connection", "900:-" } << false << false;
    }
    void silence()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, bytesWaiting);
        Fixture f;
        for (const QString& step : steps) {
            const QStringList parts = step.split(':');
            f.nowMs += parts.at(0).toInt();
            const QString event = parts.at(1);
            if (event == "heard")
                f.control.heard();
            else if (event == "hold")
                f.control.hold(&consumer);
            else if (event == "release")
                f.control.release(&consumer);
            else if (event == "connection")
                f.control.connectionStarted();
        }
        QTEST(f.control.isSilent(bytesWaiting), "silent");
    }

    // A hold keeps the relay waiting for the hold limit at most; it counts
    // from the first holder, and a release and a new hold start it anew.
    void holdLimit()
    {
        Fixture f;
        QCOMPARE(f.control.untilOverdueMs(), qint64(-1));
        QVERIFY(f.control.mayRead());
        f.control.hold(&consumer);
        QVERIFY(!f.control.mayRead());
        QCOMPARE(f.control.untilOverdueMs(), qint64(500));
        f.nowMs += 300;
        f.control.hold(&other);
        f.control.hold(&consumer);
        QCOMPARE(f.control.untilOverdueMs(), qint64(200));
        f.nowMs += 199;
        QVERIFY(!f.control.isOverdue());
        f.nowMs += 1;
        QVERIFY(f.control.isOverdue());
        QVERIFY(f.control.mayRead());
        QCOMPARE(f.control.untilOverdueMs(), qint64(0));
        QVERIFY(!f.control.release(&consumer));
        QVERIFY(f.control.isOverdue());
        QVERIFY(f.control.release(&other));
        QVERIFY(!f.control.release(&other));
        f.control.hold(&consumer);
        QCOMPARE(f.control.untilOverdueMs(), qint64(500));
    }

    // Frames read past an overdue hold are dropped, and so is every frame
    // after them up to a keyframe; a new connection starts afresh.
    void framesAroundAnOverdueHold_data()
    {
        QTest::addColumn<QString>("events"); // k keyframe, d inter frame, H hold, R release, C new connection
        QTest::addColumn<QString>("passed"); // per frame: y passed, n dropped
        QTest::newRow("no hold") << "kddkd"
                                 << "yyyyy";
        QTest::newRow("overdue hold, released before a keyframe") << "kdHddRdkd"
                                                                  << "yynnnyy";
        QTest::newRow("a keyframe read while held is dropped too") << "kHkRdk"
                                                                   << "ynny";
        QTest::newRow("released at once after the overdue reading") << "kHdRkd"
                                                                    << "ynyy";
        QTest::newRow("a new connection passes its first frames") << "kHdRdCdk"
                                                                  << "ynnyy";
        QTest::newRow("a new connection lets go of the hold") << "kHdCdd"
                                                              << "ynyy";
    }
    void framesAroundAnOverdueHold()
    {
        QFETCH(QString, events);
        QFETCH(QString, passed);
        Fixture f;
        QString got;
        int dropped = 0;
        for (const QChar e : events) {
            if (e == 'H') {
                f.control.hold(&consumer);
                f.nowMs += 500;
                QVERIFY(f.control.mayRead());
            } else if (e == 'R') {
                f.control.release(&consumer);
            } else if (e == 'C') {
                f.control.connectionStarted();
                QVERIFY(!f.control.isHeld());
            } else {
                const bool pass = f.control.passFrame(e == 'k');
                got += pass ? 'y' : 'n';
                dropped += !pass;
            }
        }
        QCOMPARE(got, passed);
        QCOMPARE(f.control.framesDropped(), dropped);
    }

    // A pong measures the path only when no hold was on between its ping
    // leaving and its reading.
    void pongsBehindAHold_data()
    {
        QTest::addColumn<QString>("events"); // p<stamp> ping sent, H hold, R release, B budget spent, F refilled
        QTest::addColumn<qint64>("pongStamp");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("never held") << "p100" << qint64(100) << true;
        QTest::newRow("never held, a stamp of the relay's own") << "" << qint64(-5) << true;
        QTest::newRow("read while held") << "p100 H" << qint64(100) << false;
        QTest::newRow("ping before the hold, read after it") << "p100 H R" << qint64(100) << false;
        QTest::newRow("ping during the hold, read after it") << "H p200 R" << qint64(200) << false;
        QTest::newRow("ping after the hold") << "p100 H R p300" << qint64(300) << true;
        QTest::newRow("an older ping after the hold") << "p100 H R p300" << qint64(299) << false;
        QTest::newRow("a second hold since the ping") << "H R p300 H R" << qint64(300) << false;
        QTest::newRow("the read share held us") << "p100 B F" << qint64(100) << false;
        QTest::newRow("ping after the read share came back") << "B F p400" << qint64(400) << true;
        QTest::newRow("the hold went with its connection") << "H C p500" << qint64(500) << true;
    }
    void pongsBehindAHold()
    {
        QFETCH(QString, events);
        QFETCH(qint64, pongStamp);
        Fixture f;
        for (const QString& e : events.split(' ', Qt::SkipEmptyParts)) {
            if (e.startsWith('p')) {
                f.control.pingSent(e.mid(1).toLongLong());
            } else if (e == "H") {
                f.control.hold(&consumer);
            } else if (e == "R") {
                f.control.release(&consumer);
            } else if (e == "C") {
                f.control.connectionStarted();
            } else if (e == "B") {
                f.control.charge(std::chrono::milliseconds(500));
                QVERIFY(f.control.budgetWaitMs() > 0);
            } else if (e == "F") {
                f.nowMs += 10000;
                f.cpuNow += std::chrono::seconds(10);
                QVERIFY(f.control.budgetRefilled());
            }
        }
        QTEST(f.control.isPongFresh(pongStamp), "fresh");
    }

    // The read share: a tenth of a core over a second. Spent, it holds the
    // reading until it is refilled; a new connection does not refill it.
    void readShare()
    {
        Fixture f;
        f.control.charge(std::chrono::milliseconds(50));
        QCOMPARE(f.control.budgetWaitMs(), 0);
        f.control.charge(std::chrono::milliseconds(100));
        // 50 ms over the allowance of 100, drained at 0.1 s a second.
        const int waitMs = f.control.budgetWaitMs();
        QVERIFY2(waitMs >= 500 && waitMs <= 502, QByteArray::number(waitMs));
        QVERIFY(f.control.isHeld());
        QVERIFY(!f.control.mayRead());
        f.control.connectionStarted();
        QVERIFY(!f.control.mayRead());
        f.control.hold(&consumer);
        QVERIFY(!f.control.budgetRefilled());
        QVERIFY(f.control.isHeld());
        QVERIFY(f.control.release(&consumer));
        QVERIFY(f.control.mayRead());
        QCOMPARE(f.control.budget().charged(), 0.15);
    }
};

QTEST_GUILESS_MAIN(TestStreamReadControl)
#include "test_stream_read_control.moc"
