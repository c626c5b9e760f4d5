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
        component.setData(slowObjects(60, 4), QUrl::fromLocalFile(QStringLiteral("/slow.qml")));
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

        // 240 ms of work: other events ran in between, and none waited much
        // longer than a slice and the object that overran it.
        QVERIFY2(ticks >= 240 / (sliceMs + 4) - 1, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < sliceMs + 4 + 100, qPrintable(QString::number(longestGap)));
    }

    // Creation started while a slice is already scheduled does not schedule
    // another: the slices do not pile up in the event queue.
    void oneSliceWaitsAtATime()
    {
        QQmlEngine engine;
        SlicedIncubationController controller;
        engine.setIncubationController(&controller);
        QQmlComponent component(&engine);
        component.setData(slowObjects(3, 1), QUrl::fromLocalFile(QStringLiteral("/few.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QQmlIncubator a(QQmlIncubator::Asynchronous), b(QQmlIncubator::Asynchronous);
        component.create(a);
        component.create(b);
        QCOMPARE(controller.incubatingObjectCount(), 2);
        // One posted slice creates both (a few ms of work in a 10 ms slice).
        QCoreApplication::sendPostedEvents(&controller, QEvent::User);
        QVERIFY(a.isReady());
        QVERIFY(b.isReady());
        delete a.object();
        delete b.object();
    }
};

QTEST_MAIN(TestSlicedIncubation)
#include "test_sliced_incubation.moc"
