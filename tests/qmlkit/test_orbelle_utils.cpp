// The kit's native part: screen rules, the engine set-up, cursor polling and
// the clipboard, on the offscreen platform.

#include "orbelle.h"
#include "screen_geometry.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using screen_geometry::Screen;

Q_DECLARE_METATYPE(QList<Screen>)

class TestOrbelleUtils : public QObject {
    Q_OBJECT

private:
    // Two 100x100 screens side by side; the second is listed first so that
    // screen order, not position, decides.
    const QRect left_ { 0, 0, 100, 100 };
    // Covers x 100 to 199, directly after the left screen's 0 to 99. The two share no pixel, so a
    // point with x = 100 can lie only on this one.
    const QRect right_ { 100, 0, 100, 100 };
    // A lookup that answers left_ for "A" has therefore passed over an entry that doesn't match,
    // rather than just taking the head of the list.
    QList<Screen> screens() const { return { { "B", right_ }, { "A", left_ } }; }

private slots:
    // The engine test imports the kit's QML modules through qrc:/, so the resources have to be
    // registered before any test runs.
    void initTestCase() { registerOrbelleResources(); }

    void containsGeometry_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("expected");
        // The outer rectangle covers x 0 to 199 and y 0 to 99. This one is equal to it: shared
        // edges still count as contained.
        QTest::newRow("touches every edge from inside") << QRect(0, 0, 200, 100) << true;
        QTest::newRow("well inside") << QRect(10, 10, 20, 20) << true;
        // Same size but shifted by one: it covers x 1 to 200, and 200 is past the last column,
        // 199.
        QTest::newRow("one pixel past the right edge") << QRect(1, 0, 200, 100) << false;
        QTest::newRow("one pixel above") << QRect(0, -1, 10, 10) << false;
        // A null rectangle has no area, yet it isn't treated as trivially contained.
        QTest::newRow("null rectangle") << QRect() << false;
    }
    void containsGeometry()
    {
        QFETCH(QRect, rect);
        QFETCH(bool, expected);
        QCOMPARE(screen_geometry::containsGeometry(QRect(0, 0, 200, 100), rect), expected);
    }

    // The other way round from the null row above: here the outer rectangle is null, and even a
    // single pixel at the origin is refused.
    void nullVirtualGeometryContainsNothing()
    {
        QVERIFY(!screen_geometry::containsGeometry(QRect(), QRect(0, 0, 1, 1)));
    }

    void screenByPoint_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QRect>("expected");
        // Equal to neither screen, so a result of (7, 7, 7, 7) can only be the fallback that
        // screenByPoint() passes in. Both places must keep the same numbers.
        const QRect primary(7, 7, 7, 7);
        QTest::newRow("inside the left screen") << QPoint(50, 50) << left_;
        QTest::newRow("inside the right screen") << QPoint(150, 50) << right_;
        // The left screen ends at x = 99, so this point lies in the right screen's first column. A
        // point on a screen's edge doesn't count as inside it, which leaves the fallback.
        QTest::newRow("on the right screen's left edge") << QPoint(100, 50) << primary;
        QTest::newRow("on the top edge") << QPoint(50, 0) << primary;
        QTest::newRow("outside every screen") << QPoint(500, 500) << primary;
    }
    void screenByPoint()
    {
        QFETCH(QPoint, point);
        QFETCH(QRect, expected);
        QCOMPARE(screen_geometry::byPoint(screens(), point, QRect(7, 7, 7, 7)), expected);
    }

    // The point is strictly inside both rectangles. The first entry wins, though the second one is
    // larger and contains it too.
    void overlappingScreensGoByOrder()
    {
        const QList<Screen> overlap { { "B", QRect(0, 0, 100, 100) }, { "A", QRect(0, 0, 200, 200) } };
        QCOMPARE(screen_geometry::byPoint(overlap, QPoint(50, 50), QRect()), QRect(0, 0, 100, 100));
    }

    void screenByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("expected");
        const QRect primary(7, 7, 7, 7);
        QTest::newRow("known") << "A" << left_;
        QTest::newRow("unknown") << "C" << primary;
        QTest::newRow("empty") << "" << primary;
    }
    void screenByName()
    {
        QFETCH(QString, name);
        QFETCH(QRect, expected);
        QCOMPARE(screen_geometry::byName(screens(), name, QRect(7, 7, 7, 7)), expected);
    }

    void utilsFollowTheRealScreens()
    {
        OrbelleUtils utils;
        QScreen* primary = QGuiApplication::primaryScreen();
        QCOMPARE(utils.primaryScreen(), primary);
        QCOMPARE(utils.virtualScreenGeometry(), primary->virtualGeometry());
        QCOMPARE(utils.getScreenGeometry(primary->name()), primary->geometry());
        // An unknown name falls back to the primary screen's geometry, the same rule
        // screenByName() checks on made-up screens.
        QCOMPARE(utils.getScreenGeometry(QStringLiteral("no such screen")), primary->geometry());
        // The whole virtual geometry is equal to the outer rectangle, so this also relies on
        // shared edges being allowed.
        QVERIFY(utils.virtualScreenContainsGeometry(primary->virtualGeometry()));
    }

    void geometryWriteAnnouncesOnlyChanges()
    {
        OrbelleUtils utils;
        QSignalSpy spy(&utils, &OrbelleUtils::virtualScreenGeometryChanged);
        // Writes back the value just read: an equal value must not emit the signal.
        utils.setVirtualScreenGeometry(utils.virtualScreenGeometry());
        QCOMPARE(spy.count(), 0);
        utils.setVirtualScreenGeometry(QRect(1, 2, 3, 4));
        QCOMPARE(spy.count(), 1);
        // The signal carries the new geometry as its first argument.
        QCOMPARE(spy.at(0).at(0).toRect(), QRect(1, 2, 3, 4));
        // The poll puts the real geometry back within its half second.
        QVERIFY(spy.wait(3000));
        // Putting the real geometry back is a change as well, so it emits a second signal, and
        // that is what ends the wait above.
        QCOMPARE(utils.virtualScreenGeometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    }

    void cursorPollAnnouncesOnlyMoves()
    {
        // Placed before the object exists, so that the move itself can't be taken for one made
        // while the spy listens.
        QCursor::setPos(10, 10);
        OrbelleUtils utils;
        // The spy does more than count: being connected to the signal is what keeps the cursor
        // polled in this test.
        QSignalSpy spy(&utils, &OrbelleUtils::cursorPosChanged);
        // A still cursor: several polls, no signal.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);
        QCursor::setPos(20, 30);
        // Read live, before the next poll.
        QCOMPARE(utils.property("cursorPos").toPoint(), QPoint(20, 30));
        QVERIFY(spy.wait(2000));
        // Time for several more polls at the new position. If a poll announced the position again
        // without a move, the count below would exceed 1.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
    }

    // Each sample is a round trip to the display server: nobody listening,
    // nobody sampling. QML's listeners count like C++ ones.
    void cursorIsPolledOnlyWhileSomethingListens_data()
    {
        QTest::addColumn<QByteArray>("listener");
        QTest::newRow("C++ connection") << QByteArray();
        QTest::newRow("QML binding") << QByteArray("QtObject { property point p: utils.cursorPos }");
        QTest::newRow("QML Connections") << QByteArray(
            "QtObject { property int moves: 0\n"
            "property Connections c: Connections { target: utils; function onCursorPosChanged() { moves++ } } }");
    }
    void cursorIsPolledOnlyWhileSomethingListens()
    {
        QFETCH(QByteArray, listener);
        QCursor::setPos(10, 10);
        OrbelleUtils utils;
        QTest::qWait(100);
        // The object alone, with nothing connected to its signal, must not start the poll.
        QVERIFY(!utils.cursorPollActive());

        QQmlEngine engine;
        // The context property doesn't take ownership. The engine is declared after utils and so
        // is destroyed first, while the object its QML refers to still exists.
        engine.rootContext()->setContextProperty(QStringLiteral("utils"), &utils);
        QScopedPointer<QObject> qmlListener;
        QScopedPointer<QSignalSpy> spy;
        // An empty listener stands for the C++ row. Just one of spy and qmlListener is set, and
        // the checks below tell the cases apart by that.
        if (listener.isEmpty()) {
            spy.reset(new QSignalSpy(&utils, &OrbelleUtils::cursorPosChanged));
        } else {
            QQmlComponent component(&engine);
            component.setData("import QtQml 2.15\n" + listener, QUrl());
            qmlListener.reset(component.create());
            QVERIFY2(qmlListener, qPrintable(component.errorString()));
        }
        // Retried rather than checked once, so the poll may start a little after the listener
        // connects. The cursor moves only when polling is on, so the move falls to a running poll.
        QTRY_VERIFY(utils.cursorPollActive());
        QCursor::setPos(40, 50);
        // Each kind of listener shows the move in its own way: the spy by its count, Connections
        // by its moves counter, the binding by its new value. Only the Connections object has a
        // moves property, so isValid() separates the two QML cases.
        if (spy)
            QTRY_COMPARE(spy->count(), 1);
        else if (qmlListener->property("moves").isValid())
            QTRY_COMPARE(qmlListener->property("moves").toInt(), 1);
        else
            QTRY_COMPARE(qmlListener->property("p").toPoint(), QPoint(40, 50));

        // Drops the only listener; resetting the pointer that is already null does nothing. The
        // poll must then stop by itself.
        spy.reset();
        qmlListener.reset();
        QTRY_VERIFY(!utils.cursorPollActive());
    }

    void copyToClipboardUsesTheClipboard()
    {
        OrbelleUtils utils;
        utils.copyToClipboard(QStringLiteral("room link"));
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("room link"));
    }

    void engineSetUpRunsOnce()
    {
        QQmlEngine engine;
        Orbelle orbelle;
        orbelle.initializeEngine(&engine);
        // Repeated on purpose: a second call on the same engine must not add the import path
        // again, hence the count of 1 below.
        orbelle.initializeEngine(&engine);
        QCOMPARE(engine.importPathList().count(QStringLiteral("qrc:/")), 1);
        // QML sees the very object that utils() returns, not a second instance.
        QCOMPARE(engine.rootContext()->contextProperty("orbelleUtils").value<QObject*>(), orbelle.utils());

        // The native type is known to the module, uncreatable, and the kit's
        // QML modules resolve through the import path.
        QQmlComponent uses(&engine);
        uses.setData("import QtQml 2.15\nimport Orbelle.Utils 1.0\nimport Orbelle.Base 1.0\n"
                     "QtObject { property real m: OrbelleGlobals.dpMultiplier;"
                     " property rect g: orbelleUtils.virtualScreenGeometry }",
            QUrl());
        QScopedPointer<QObject> o(uses.create());
        QVERIFY2(o, qPrintable(uses.errorString()));
        QCOMPARE(o->property("m").toReal(), 1.4);
        QCOMPARE(o->property("g").toRect(), orbelle.utils()->virtualScreenGeometry());

        QQmlComponent creates(&engine);
        // An uncreatable type is already rejected when the component is compiled, so isError()
        // holds without a call to create(). The text checked below is the reason given for the
        // refusal.
        creates.setData("import Orbelle.Utils 1.0\nOrbelle {}", QUrl());
        QVERIFY(creates.isError());
        QVERIFY(creates.errorString().contains("Provided by the C++ side"));
    }
};

QTEST_MAIN(TestOrbelleUtils)
#include "test_orbelle_utils.moc"
