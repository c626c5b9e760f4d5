#include "sliced_incubation_controller.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQmlListReference>
#include <QTimer>
#include <QtTest>

namespace {

// Objects that each take about `ms` to complete, so that a creation of
// `count` of them lasts count x ms and must be cut into slices.
QByteArray slowObjects(int count, int ms)
{
    QByteArray qml = "import QtQml 2.15\nQtObject {\n property list<QtObject> parts: [\n";
    for (int i = 0; i < count; ++i) {
        qml += QByteArray(" QtObject { Component.onCompleted: { var t = Date.now(); while (Date.now() - t < ")
            + QByteArray::number(ms) + ") {} } }" + (i + 1 < count ? ",\n" : "\n");
    }
    return qml + " ]\n}\n";
}

} // namespace

class TestSlicedIncubation : public QObject {
    Q_OBJECT

private slots:
    // Creation goes on between the event loop's other work, in slices about
    // as long as the controller's, with no window and no frame driving it.
    void createsInSlicesBetweenEvents_data()
    {
        QTest::addColumn<int>("sliceMs");
        QTest::newRow("10 ms slices") << 10;
        QTest::newRow("40 ms slices") << 40;
    }
    void createsInSlicesBetweenEvents()
    {
        QFETCH(int, sliceMs);
        QQmlEngine engine;
        SlicedIncubationController controller(nullptr, sliceMs);
        engine.setIncubationController(&controller);
        QCOMPARE(engine.incubationController(), &controller);

        QQmlComponent component(&engine);
        component.setData(slowObjects(60, 6), QUrl::fromLocalFile(QStringLiteral("/slow.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));

        // The longest stretch the event loop was kept from its other work.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            ++ticks;
        });

        QQmlIncubator incubator(QQmlIncubator::Asynchronous);
        component.create(incubator);
        QVERIFY(incubator.isLoading());
        sinceTick.start();
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(incubator.isReady(), 20000);
        ticker.stop();
        QScopedPointer<QObject> object(incubator.object());
        QVERIFY(object);
        QCOMPARE(QQmlListReference(object.data(), "parts").count(), 60);

        // 360 ms of work: other events ran in between, and none waited much
        // longer than a slice and the object that overran it (the margin is
        // for a loaded machine, and far below what one piece would be).
        QVERIFY2(ticks >= 360 / (sliceMs + 6) - 1, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 200, qPrintable(QString::number(longestGap)));
    }

    // A slice lasts as long as the event loop's other work took since the
    // slice before (a frame drawn on the main thread, say), within the
    // controller's bounds: creation keeps about half the thread whatever a
    // frame costs, and input never waits longer than the longest slice. The
    // other work is timed on the controller's clock, which the test moves.
    void slicesFollowTheOtherWork_data()
    {
        QTest::addColumn<int>("otherWorkMs");
        QTest::addColumn<int>("leastMedianMs");
        QTest::addColumn<int>("mostMedianMs");
        QTest::newRow("nothing else to do: the shortest slices") << 0 << 10 << 10;
        QTest::newRow("30 ms of other work: 30 ms slices") << 30 << 25 << 50;
        QTest::newRow("120 ms of other work: the longest slices") << 120 << 50 << 50;
    }
    void slicesFollowTheOtherWork()
    {
        QFETCH(int, otherWorkMs);
        QFETCH(int, leastMedianMs);
        QFETCH(int, mostMedianMs);
        QQmlEngine engine;
        SlicedIncubationController controller(nullptr, 10, 50);
        // The controller's clock moves only with the other work: a machine
        // that holds this process between two events lengthens no slice.
        qint64 nowMs = 0;
        controller.setClock([&nowMs] { return nowMs; });
        engine.setIncubationController(&controller);
        QQmlComponent component(&engine);
        component.setData(slowObjects(100, 4), QUrl::fromLocalFile(QStringLiteral("/busy.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));

        // The other work: a turn of the event loop that takes otherWorkMs,
        // and notes the slice that ran before it.
        QList<int> slices;
        QTimer neighbour;
        neighbour.setInterval(0);
        connect(&neighbour, &QTimer::timeout, this, [&] {
            if (controller.lastSliceMs() > 0)
                slices << controller.lastSliceMs();
            nowMs += otherWorkMs;
        });
        QQmlIncubator incubator(QQmlIncubator::Asynchronous);
        component.create(incubator);
        neighbour.start();
        QTRY_VERIFY_WITH_TIMEOUT(incubator.isReady(), 30000);
        neighbour.stop();
        QScopedPointer<QObject> object(incubator.object());
        QCOMPARE(QQmlListReference(object.data(), "parts").count(), 100);

        QVERIFY(slices.size() >= 4);
        std::sort(slices.begin(), slices.end());
        const int median = slices[slices.size() / 2];
        QString seen;
        for (int ms : slices)
            seen += QString::number(ms) + QLatin1Char(' ');
        QVERIFY2(median >= leastMedianMs && median <= mostMedianMs, qPrintable(seen));
        QVERIFY2(slices.first() >= 10 && slices.last() <= 50, qPrintable(seen));
    }

    // The controller alone carries creation through: each slice posts the
    // next while anything is left, however many creations wait.
    void slicesCarryOnUntilAllIsMade()
    {
        QQmlEngine engine;
        SlicedIncubationController controller(nullptr, 1);
        engine.setIncubationController(&controller);
        QQmlComponent component(&engine);
        component.setData(slowObjects(5, 2), QUrl::fromLocalFile(QStringLiteral("/few.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQmlIncubator a(QQmlIncubator::Asynchronous), b(QQmlIncubator::Asynchronous);
        component.create(a);
        component.create(b);
        QCOMPARE(controller.incubatingObjectCount(), 2);
        int slices = 0;
        while ((a.isLoading() || b.isLoading()) && slices < 100) {
            QCoreApplication::sendPostedEvents(&controller, QEvent::User);
            ++slices;
        }
        QVERIFY(a.isReady());
        QVERIFY(b.isReady());
        // 20 ms of work in 1 ms slices: more than one slice.
        QVERIFY2(slices > 1, qPrintable(QString::number(slices)));
        QCOMPARE(controller.incubatingObjectCount(), 0);
        delete a.object();
        delete b.object();
    }
};

QTEST_MAIN(TestSlicedIncubation)
#include "test_sliced_incubation.moc"
