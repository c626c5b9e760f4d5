/*
 * Tests a search that splits an area into columns and rows of equal videos and works out the size
 * of one video. The layout cases write the inputs through the setters, compare columns and rows at
 * once, and let the event loop run until a timer publishes the size. Signal spies count the
 * announcements, so the tests pin how often a change is reported as well as its value.
 */
#include "grid/auto_grid_size.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <limits>

class TestAutoGridSize : public QObject {
    Q_OBJECT

private slots:
    // The height is the width times 0.75, the ratio these rows leave at its default, cut to a
    // whole pixel: 1000 / 3 gives 333, and 333 * 0.75 = 249.75 gives 249.
    void search_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("symmetric");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("video");
        // Two columns would be 400 wide but need three rows of 300: shrunk to 266, so three columns win.
        QTest::newRow("six in 1000x600") << 6 << QSize(1000, 600) << 100 << 400 << 0 << 3 << 2 << QSize(333, 249);
        // The bonus lifts six columns to 216 and three to 383; five would leave places empty.
        QTest::newRow("symmetric bonus") << 6 << QSize(1000, 600) << 100 << 400 << 50 << 3 << 2 << QSize(333, 249);
        // No video of the minimum width fits into 0x0, so the result falls back to one column, a
        // row for each video and the smallest size.
        QTest::newRow("nothing fits") << 4 << QSize(0, 0) << 10 << 10 << 0 << 1 << 4 << QSize(10, 7);
        QTest::newRow("no videos") << 0 << QSize(1000, 600) << 100 << 400 << 0 << 1 << 1 << QSize(400, 300);
        QTest::newRow("one wide video") << 1 << QSize(1920, 1080) << 100 << 4000 << 0 << 1 << 1 << QSize(1440, 1080);
    }

    void search()
    {
        QFETCH(int, count);
        QFETCH(QSize, area);
        QFETCH(int, minWidth);
        QFETCH(int, maxWidth);
        QFETCH(int, symmetric);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, video);

        AutoGridSize grid;
        QSignalSpy width(&grid, &AutoGridSize::videoWidthChanged);
        grid.setMaxVideoWidth(maxWidth);
        grid.setMinVideoWidth(minWidth);
        grid.setMaxWidth(area.width());
        grid.setMaxHeight(area.height());
        grid.setSymmetricScore(symmetric);
        grid.setVideoCount(count);
        // Going to another count and back adds writes without changing the final inputs, so the
        // single width signal below shows that extra writes do not add publications.
        grid.setVideoCount(count + 1);
        grid.setVideoCount(count);
        // Rows and columns at once; the size only after the delay.
        QCOMPARE(grid.columns(), columns);
        QCOMPARE(grid.rows(), rows);
        QCOMPARE(width.count(), 0);
        QTRY_COMPARE(QSize(grid.videoWidth(), grid.videoHeight()), video);
        QCOMPARE(width.count(), 1);
    }

    // Values QML may write that overflow an int in the search's products:
    // rows times a row height, a width plus the bonus, a width times an
    // absurd ratio. The area is 1000x600, videos 100 to 400 wide.
    void extremeValuesStayInRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("symmetric");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("video");
        // 2147483647 videos in the ten columns of 100 that fit into 1000 need 214748364.7 rows,
        // rounded up to 214748365. At 75 pixels each, those rows are far taller than an int can
        // express.
        const int top = std::numeric_limits<int>::max();
        // No column count fits that many rows: the smallest width stays.
        QTest::newRow("huge video count") << top << 0.75 << 0 << 10 << 214748365 << QSize(100, 75);
        // One, two, three and six columns each fill their rows and earn the same bonus, so the
        // widest video still decides: 333 at three columns against 266 at two and 166 at six.
        QTest::newRow("huge bonus") << 6 << 0.75 << top << 3 << 2 << QSize(333, 249);
        QTest::newRow("absurd ratio") << 4 << 1e30 << 0 << 4 << 1 << QSize(100, top);
    }

    void extremeValuesStayInRange()
    {
        QFETCH(int, count);
        QFETCH(double, ratio);
        QFETCH(int, symmetric);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, video);
        AutoGridSize grid;
        grid.setMaxVideoWidth(400);
        grid.setMinVideoWidth(100);
        grid.setMaxWidth(1000);
        grid.setMaxHeight(600);
        grid.setAspectRatio(ratio);
        grid.setSymmetricScore(symmetric);
        grid.setVideoCount(count);
        QCOMPARE(grid.columns(), columns);
        QCOMPARE(grid.rows(), rows);
        QTRY_COMPARE(QSize(grid.videoWidth(), grid.videoHeight()), video);
    }

    // A burst of writes publishes one size, the delay after the last write,
    // and leaves no timer running.
    void burstCoalesces()
    {
        AutoGridSize grid;
        grid.setMaxVideoWidth(400);
        grid.setMinVideoWidth(100);
        grid.setMaxHeight(600);
        grid.setVideoCount(6);
        grid.setMaxWidth(1000);
        // The first size must be out before the spies are attached, or its signals would be
        // counted with those of the burst.
        QTRY_COMPARE(grid.videoWidth(), 333);

        QSignalSpy width(&grid, &AutoGridSize::videoWidthChanged);
        QSignalSpy height(&grid, &AutoGridSize::videoHeightChanged);
        QSignalSpy columns(&grid, &AutoGridSize::columnsChanged);
        QElapsedTimer clock;
        clock.start();
        grid.setMaxWidth(1600);
        grid.setMaxWidth(1300);
        grid.setMaxWidth(1200);
        // At 1600 the count leaves 3, as four columns of 400 fit too. At 1300 four would shrink to
        // 325, so it returns to 3, and 1200 keeps it: two signals.
        QCOMPARE(columns.count(), 2);
        QCOMPARE(grid.columns(), 3);
        QCOMPARE(width.count(), 0);
        QVERIFY(width.wait(5000));
        // A coarse timer may fire up to 5 % early.
        QVERIFY(clock.elapsed() >= 31);
        QCOMPARE(grid.videoWidth(), 400);
        QCOMPARE(height.count(), 1);
        QCOMPARE(grid.videoHeight(), 300);
        const auto timers = grid.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(!timers.first()->isActive());
        QTest::qWait(100);
        QCOMPARE(width.count(), 1);
    }

    // Each value must differ from the property's default, or the first write would change nothing
    // and send no signal.
    void writesSignalOnlyOnChange_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("videoCount") << QByteArray("videoCount") << QVariant(3);
        QTest::newRow("aspectRatio") << QByteArray("aspectRatio") << QVariant(0.5625);
        QTest::newRow("maxWidth") << QByteArray("maxWidth") << QVariant(800);
        QTest::newRow("maxHeight") << QByteArray("maxHeight") << QVariant(600);
        QTest::newRow("minVideoWidth") << QByteArray("minVideoWidth") << QVariant(50);
        QTest::newRow("maxVideoWidth") << QByteArray("maxVideoWidth") << QVariant(300);
        QTest::newRow("symmetricScore") << QByteArray("symmetricScore") << QVariant(20);
    }

    void writesSignalOnlyOnChange()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        AutoGridSize grid;
        const QMetaProperty meta = grid.metaObject()->property(grid.metaObject()->indexOfProperty(property));
        QSignalSpy spy(&grid, meta.notifySignal());
        // setProperty returns true for a declared property that accepts the value; a misspelt name
        // would create a dynamic property and return false.
        QVERIFY(grid.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(grid.property(property), value);
        QVERIFY(grid.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
    }

    // A width under 10 is raised before it is compared with the current one: 5 becomes the default
    // 10 and signals nothing, 50 signals once, and 3 becomes 10 and signals again.
    void minimumVideoWidthIsTen()
    {
        AutoGridSize grid;
        QSignalSpy spy(&grid, &AutoGridSize::minVideoWidthChanged);
        grid.setMinVideoWidth(5);
        QCOMPARE(spy.count(), 0);
        grid.setMinVideoWidth(50);
        grid.setMinVideoWidth(3);
        QCOMPARE(grid.minVideoWidth(), 10);
        QCOMPARE(spy.count(), 2);
    }

    // The search divides by the ratio: a ratio that is no positive number is refused.
    void unusableAspectRatios_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -0.75;
        // Ordered comparisons with NaN are false, so a check such as ratio <= 0 does not catch it.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }

    void unusableAspectRatios()
    {
        QFETCH(double, ratio);
        AutoGridSize grid;
        grid.setMaxWidth(1000);
        grid.setMaxHeight(600);
        grid.setMaxVideoWidth(400);
        grid.setVideoCount(6);
        QSignalSpy spy(&grid, &AutoGridSize::aspectRatioChanged);
        grid.setAspectRatio(ratio);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(grid.aspectRatio(), 0.75);
        QCOMPARE(grid.columns(), 3);
    }
};

// Runs under a QCoreApplication, which gives the timer an event loop without a display. The moc
// output follows because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAutoGridSize)
#include "test_auto_grid_size.moc"
