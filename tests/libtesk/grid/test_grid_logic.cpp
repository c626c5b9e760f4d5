/*
 * Checks a solver that arranges big 2x2 tiles and small single tiles on a canvas, and the class
 * that turns the chosen grid into pixel rectangles. The solver places the tiles in candidate sizes
 * and keeps the lowest score, settling near ties by fewer empty cells and then by candidate order.
 * GridLogic takes canvas, counts and spacing, solves again when one of them changes, and serves
 * rectangles, tile size and offset. Grids are compared as short text pictures, and a plain
 * reference solver that tries each candidate is held against the real one. Log capture starts
 * before each test, so refusals can be checked by their warnings.
 */
#include "../support/log_capture.h"
#include "grid/grid_logic.h"

#include <QRect>
#include <QSignalSpy>
#include <QtTest>

namespace {

// "BBSS/BBS.": rows top to bottom, B a big tile's cell, S a small tile, . empty.
QString picture(const GridCandidate& grid)
{
    QStringList rows;
    for (int y = 0; y < grid.height(); ++y) {
        QString row;
        // The cell value is used as the index into this string, so the picture depends on Empty
        // being 0, Big 1 and Small 2.
        for (int x = 0; x < grid.width(); ++x)
            row += QStringLiteral(".BS").at(grid.cellAt(x, y));
        rows << row;
    }
    return rows.join(QLatin1Char('/'));
}

// The width comes from the first row, so no later row may be longer. In reading order the first B
// met is the top-left of its tile; putTile fills the other three cells, and the Empty check then
// skips them. BBBB/BBBB thus gives two big tiles, at (0,0) and (2,0).
GridCandidate fromPicture(const QString& picture)
{
    const QStringList rows = picture.split(QLatin1Char('/'));
    GridCandidate grid(QSize(rows.first().size(), rows.size()));
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x) {
            const QChar c = rows.at(y).at(x);
            // A big tile is drawn by its four cells; put it once, at its top-left.
            if (c == QLatin1Char('S'))
                grid.putTile(x, y, GridCandidate::Small);
            else if (c == QLatin1Char('B') && grid.cellAt(x, y) == GridCandidate::Empty)
                grid.putTile(x, y, GridCandidate::Big);
        }
    }
    return grid;
}

// Every candidate size placed and scored, in order: the solver without any
// short cut.
GridCandidate solveEveryCandidate(int bigCount, int smallCount, QSize canvas)
{
    const qint64 canvasArea = qint64(canvas.width()) * canvas.height();
    GridCandidate best;
    bool haveBest = false;
    qint64 bestScore = 0;
    int bestEmpty = 0;
    if (canvasArea <= 0)
        return best;
    // The order of the candidates matters, because each is judged against the best so far and not
    // against the lowest score seen. After a best of 1000, a grid of 1025 with fewer empties takes
    // over, and the next size is measured from 1025.
    for (const QSize& size : gridCandidates(bigCount, smallCount)) {
        GridCandidate grid(size);
        if (!grid.place(bigCount, smallCount, true))
            continue;
        const qint64 score = grid.score(canvasArea, canvas);
        // Without haveBest the first grid would be compared with the initial score of 0, which
        // stands for a completely filled canvas and is hard to replace.
        if (haveBest && !replacesBest(score, grid.emptyCells(), bestScore, bestEmpty))
            continue;
        haveBest = true;
        bestScore = score;
        bestEmpty = grid.emptyCells();
        best = grid;
    }
    return best;
}

QList<QRect> rects(const GridLogic& logic)
{
    QList<QRect> out;
    for (const GridCell& c : logic.cells())
        out << QRect(c.x, c.y, c.w, c.h);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<QRect>)

class TestGridLogic : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

private slots:
    // QTest calls init before each test function and each of its data rows, so log points to the
    // capture started for that row.
    void init() { log = &LogCapture::start(flog::level::warning); }

    // The score is the canvas area left bare: the margin around the grid plus its empty cells,
    // with cells four wide to three high. Three small tiles on 1280x720 get a 2x2 grid with cells
    // of 480x360. The margin is 921600 - 960 * 720 = 230400, the empty cell adds 172800, and the
    // sum is 403200. Lower is better, and 0 means the tiles cover the whole canvas.
    void solver_data()
    {
        QTest::addColumn<int>("big");
        QTest::addColumn<int>("small");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<QString>("cells"); // empty: not checked
        QTest::addColumn<qint64>("score");
        QTest::addColumn<int>("empty");

        const QSize hd(1280, 720);
        const QSize fhd(1920, 1080);
        QTest::newRow("nobody") << 0 << 0 << hd << QSize(0, 0) << "" << qint64(0) << 0;
        QTest::newRow("zero-width canvas") << 0 << 3 << QSize(0, 720) << QSize(0, 0) << "" << qint64(0) << 0;
        QTest::newRow("negative canvas") << 0 << 3 << QSize(-5, 720) << QSize(0, 0) << "" << qint64(0) << 0;
        QTest::newRow("negative vips") << -1 << 2 << hd << QSize(0, 0) << "" << qint64(0) << 0;
        QTest::newRow("negative normal") << 1 << -2 << hd << QSize(0, 0) << "" << qint64(0) << 0;
        QTest::newRow("one") << 0 << 1 << hd << QSize(1, 1) << "S" << qint64(230400) << 0;
        QTest::newRow("one vip") << 1 << 0 << hd << QSize(2, 2) << "BB/BB" << qint64(230400) << 0;
        QTest::newRow("three") << 0 << 3 << hd << QSize(2, 2) << "SS/S." << qint64(403200) << 1;
        QTest::newRow("five") << 0 << 5 << hd << QSize(3, 2) << "SSS/SS." << qint64(238933) << 1;
        // Cells are 320x240 in a 4x2 and in a 3x3 grid, so both score 921600 - 7 * 76800 = 384000.
        // The first leaves one cell empty and the second two, so 4x2 wins.
        QTest::newRow("vip and three, tie lost on empties")
            << 1 << 3 << hd << QSize(4, 2) << "BBSS/BBS." << qint64(384000) << 1;
        QTest::newRow("two vips") << 2 << 0 << hd << QSize(4, 2) << "BBBB/BBBB" << qint64(307200) << 0;
        QTest::newRow("exact fill") << 1 << 8 << hd << QSize(4, 3) << "BBSS/BBSS/SSSS" << qint64(0) << 0;
        // A 6x2 grid would have no empty cell, but its cells of 213x160 leave 512000 bare. The 4x4
        // grid leaves 403200 despite four empties, which matter by number just in a near tie.
        QTest::newRow("odd vips") << 3 << 0 << hd << QSize(4, 4) << "BBBB/BBBB/BB../BB.." << qint64(403200) << 4;
        QTest::newRow("vip and one") << 1 << 1 << hd << QSize(3, 2) << "BBS/BB." << qint64(238933) << 1;
        QTest::newRow("two vips and five") << 2 << 5 << hd << QSize(5, 3) << "BBBBS/BBBBS/SSS.." << qint64(282624) << 2;
        QTest::newRow("tall canvas") << 0 << 5 << QSize(360, 1280) << QSize(1, 5) << "S/S/S/S/S" << qint64(23894) << 0;
        // The area of the grid is cut to a whole number before it is subtracted: five cells of
        // 133.33x100 take 66666.67, counted as 66666, and 300000 - 66666 = 233334.
        QTest::newRow("ultra-wide canvas")
            << 0 << 5 << QSize(3000, 100) << QSize(5, 1) << "SSSSS" << qint64(233334) << 0;
        QTest::newRow("tall canvas with a vip")
            << 1 << 3 << QSize(400, 1600) << QSize(2, 4) << "BB/BB/SS/S." << qint64(430000) << 1;
        QTest::newRow("wide canvas with a vip")
            << 1 << 3 << QSize(3000, 200) << QSize(4, 2) << "BBSS/BBS." << qint64(506667) << 1;
        // Every score lies in the tie band: fewer empties, then the earliest candidate.
        QTest::newRow("canvas of one pixel") << 0 << 7 << QSize(1, 1) << QSize(7, 1) << "SSSSSSS" << qint64(1) << 0;
        QTest::newRow("twelve") << 0 << 12 << fhd << QSize(4, 3) << "SSSS/SSSS/SSSS" << qint64(0) << 0;
        QTest::newRow("two vips and ten")
            << 2 << 10 << fhd << QSize(5, 4) << "BBBBS/BBBBS/SSSSS/SSS.." << qint64(324000) << 2;
        QTest::newRow("thirteen vips") << 13 << 0 << fhd << QSize(10, 6) << "" << qint64(635904) << 8;
        QTest::newRow("four vips and thirty")
            << 4 << 30 << fhd << QSize(8, 6) << "BBBBBBBB/BBBBBBBB/SSSSSSSS/SSSSSSSS/SSSSSSSS/SSSSSS.." << qint64(86400)
            << 2;
        QTest::newRow("thirty-three") << 0 << 33 << fhd << QSize(7, 5) << "" << qint64(211591) << 2;
        QTest::newRow("sixty-four") << 0 << 64 << fhd << QSize(10, 7) << "" << qint64(304128) << 6;
    }

    void solver()
    {
        QFETCH(int, big);
        QFETCH(int, small);
        QFETCH(QSize, canvas);
        QFETCH(QSize, grid);
        QFETCH(QString, cells);
        QFETCH(qint64, score);
        QFETCH(int, empty);

        const GridCandidate result = solveGrid(big, small, canvas);
        QCOMPARE(QSize(result.width(), result.height()), grid);
        // The refused inputs and the empty room end in a 0x0 grid, which has no cells to draw or
        // score.
        if (grid.isEmpty()) {
            QVERIFY(result.cells().isEmpty());
            return;
        }
        if (!cells.isEmpty())
            QCOMPARE(picture(result), cells);
        QCOMPARE(result.score(qint64(canvas.width()) * canvas.height(), canvas), score);
        QCOMPARE(result.emptyCells(), empty);
    }

    void candidateLists_data()
    {
        QTest::addColumn<int>("big");
        QTest::addColumn<int>("small");
        QTest::addColumn<QList<QSize>>("sizes");
        // The list is not filtered by placement: five tiles in two columns reach just the third
        // row, so strict placement turns 2x4 down later. The order is compared too, because ties
        // go to the earlier candidate.
        QTest::newRow("five") << 0 << 5 << QList<QSize> { { 5, 1 }, { 3, 2 }, { 2, 3 }, { 2, 4 }, { 1, 5 } };
        QTest::newRow("vip and three") << 1 << 3 << QList<QSize> { { 4, 2 }, { 3, 3 }, { 4, 3 }, { 2, 4 } };
        QTest::newRow("one vip") << 1 << 0 << QList<QSize> { { 2, 2 } };
        QTest::newRow("nobody") << 0 << 0 << QList<QSize> {};
        // Counts below zero hold no tiles: no size at all, never one without a side.
        QTest::newRow("negative vips") << -1 << 2 << QList<QSize> {};
        QTest::newRow("negative normal") << 2 << -1 << QList<QSize> {};
        QTest::newRow("both negative") << -3 << -1 << QList<QSize> {};
        QTest::newRow("negative normal alone") << 0 << -4 << QList<QSize> {};
    }

    void candidateLists()
    {
        QFETCH(int, big);
        QFETCH(int, small);
        QFETCH(QList<QSize>, sizes);
        QCOMPARE(gridCandidates(big, small), sizes);
    }

    void strictPlacement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("big");
        QTest::addColumn<int>("small");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QString>("cells");
        // Five tiles fill two rows of two and start a third, so the fourth row stays empty. Strict
        // placement refuses that; the next row accepts the same cells without it.
        QTest::newRow("last row left empty") << QSize(2, 4) << 0 << 5 << true << false << "SS/SS/S./..";
        QTest::newRow("same, not strict") << QSize(2, 4) << 0 << 5 << false << true << "SS/SS/S./..";
        QTest::newRow("first row not full") << QSize(4, 3) << 1 << 3 << true << false << "BBSS/BBS./....";
        QTest::newRow("small takes a cell where no big fits") << QSize(3, 3) << 1 << 3 << true << true << "BBS/BBS/S..";
        // Two cells cannot hold three tiles, which fails even when not strict, though the two that
        // fit stay placed.
        QTest::newRow("tiles left over") << QSize(2, 1) << 0 << 3 << false << false << "SS";
    }

    void strictPlacement()
    {
        QFETCH(QSize, size);
        QFETCH(int, big);
        QFETCH(int, small);
        QFETCH(bool, strict);
        QFETCH(bool, placed);
        QFETCH(QString, cells);
        GridCandidate grid(size);
        QCOMPARE(grid.place(big, small, strict), placed);
        // A refused strict placement promises no particular cells, so its picture is not compared.
        if (placed || !strict)
            QCOMPARE(picture(grid), cells);
    }

    // Lower scores are better, but against a best of 1000 a difference of up to 25 either way is a
    // tie. Within it fewer empty cells win, and equal empties keep the earlier best. From 26 on
    // the score alone decides, even with 5 empties against 2.
    void tieBand_data()
    {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<int>("empty");
        QTest::addColumn<bool>("replaces");
        // Against a best of score 1000 with 2 empty cells.
        QTest::newRow("25 worse, fewer empties") << qint64(1025) << 1 << true;
        QTest::newRow("26 worse, fewer empties") << qint64(1026) << 1 << false;
        QTest::newRow("25 better, same empties") << qint64(975) << 2 << false;
        QTest::newRow("26 better, more empties") << qint64(974) << 5 << true;
        QTest::newRow("equal") << qint64(1000) << 2 << false;
    }

    void tieBand()
    {
        QFETCH(qint64, score);
        QFETCH(int, empty);
        QFETCH(bool, replaces);
        QCOMPARE(replacesBest(score, empty, 1000, 2), replaces);
    }

    // tiles() clears the grid while reading it, so the six cells of this 3x2 grid are empty
    // afterwards. A big tile is listed once, by its top-left cell.
    void tilesListsAndConsumes()
    {
        GridCandidate grid = fromPicture(QStringLiteral("BBS/BBS"));
        const auto [small, big] = grid.tiles();
        QCOMPARE(small, (QList<QPoint> { { 2, 0 }, { 2, 1 } }));
        QCOMPARE(big, (QList<QPoint> { { 0, 0 } }));
        QCOMPARE(grid.emptyCells(), 6);
    }

    // Over many counts and canvases the chosen grid is a well-formed layout:
    // all tiles placed once, no overlap, first row full, last row started.
    void solverProperties()
    {
        const QList<QSize> canvases { { 1280, 720 }, { 720, 1280 }, { 3000, 100 }, { 100, 3000 }, { 1, 1 } };
        for (const QSize& canvas : canvases) {
            for (int big = 0; big <= 15; ++big) {
                for (int small = 0; small <= 60; ++small) {
                    const QByteArray where = QStringLiteral("%1+%2 on %3x%4")
                                                 .arg(big)
                                                 .arg(small)
                                                 .arg(canvas.width())
                                                 .arg(canvas.height())
                                                 .toLatin1();
                    const GridCandidate grid = solveGrid(big, small, canvas);
                    if (big + small == 0) {
                        QVERIFY2(grid.cells().isEmpty(), where);
                        continue;
                    }
                    QVERIFY2(grid.width() > 0 && grid.height() > 0, where);
                    const int w = grid.width();
                    QVERIFY2(grid.score(qint64(canvas.width()) * canvas.height(), canvas) >= 0, where);
                    // The cells are stored row by row, so this index is the first cell of the last
                    // row.
                    QVERIFY2(grid.cells().at((grid.height() - 1) * w) != GridCandidate::Empty, where);
                    for (int x = 0; x < w; ++x)
                        QVERIFY2(grid.cellAt(x, 0) != GridCandidate::Empty, where);

                    // tiles() empties the grid it reads, and the checks below still need the
                    // original, so a copy is consumed.
                    GridCandidate copy = grid;
                    const auto [smallTiles, bigTiles] = copy.tiles();
                    QCOMPARE(bigTiles.size(), big);
                    QCOMPARE(smallTiles.size(), small);
                    QVERIFY2(copy.emptyCells() == copy.cells().size(), where);
                    // Covered cells counted from the tile lists match the grid exactly.
                    QCOMPARE(grid.cells().size() - grid.emptyCells(), 4 * big + small);
                    // Overlapping tiles would cover fewer than 4 * big + small cells, so the equal
                    // counts rule them out. Each listed corner must also have its four cells
                    // marked Big in the untouched grid.
                    for (const QPoint& p : bigTiles) {
                        for (int dy = 0; dy < 2; ++dy) {
                            for (int dx = 0; dx < 2; ++dx)
                                QVERIFY2(grid.cellAt(p.x() + dx, p.y() + dy) == GridCandidate::Big, where);
                        }
                    }
                }
            }
        }
    }

    // The solver passes over sizes that cannot win; what it picks is what
    // placing and scoring every size picks, for rooms of every size and
    // canvases of every shape.
    void solverSkipsOnlyLosers_data()
    {
        // A QSize serves as a pair of counts here, big as width and small as height. The first
        // list holds 9 * 81 = 729 pairs, among them zero with zero, where both solvers have to
        // return the empty grid.
        QTest::addColumn<QList<QSize>>("counts"); // (big, small)
        QTest::addColumn<QSize>("canvas");
        QList<QSize> small;
        for (int big = 0; big <= 8; ++big) {
            for (int n = 0; n <= 80; ++n)
                small << QSize(big, n);
        }
        const QList<QSize> large { { 0, 1000 }, { 0, 2999 }, { 0, 3000 }, { 0, 3004 }, { 3, 3001 }, { 40, 2000 },
            { 300, 0 } };
        const QList<QSize> canvases { { 1280, 720 }, { 1248, 712 }, { 1920, 1080 }, { 720, 1280 }, { 3000, 100 },
            { 100, 3000 }, { 1, 1 }, { 47, 31 } };
        for (const QSize& canvas : canvases) {
            const QString shape = QStringLiteral("%1x%2").arg(canvas.width()).arg(canvas.height());
            QTest::newRow(qPrintable(QStringLiteral("up to 8+80 on ") + shape)) << small << canvas;
            QTest::newRow(qPrintable(QStringLiteral("large rooms on ") + shape)) << large << canvas;
        }
    }
    void solverSkipsOnlyLosers()
    {
        QFETCH(QList<QSize>, counts);
        QFETCH(QSize, canvas);
        for (const QSize& count : counts) {
            const GridCandidate fast = solveGrid(count.width(), count.height(), canvas);
            const GridCandidate every = solveEveryCandidate(count.width(), count.height(), canvas);
            // The sizes are compared as well as the cells, because cells() is a flat list: six
            // small tiles look the same in it as 3x2 and as 2x3.
            QVERIFY2(fast.width() == every.width() && fast.height() == every.height() && fast.cells() == every.cells(),
                qPrintable(QStringLiteral("%1+%2: %3x%4 instead of %5x%6")
                               .arg(count.width())
                               .arg(count.height())
                               .arg(fast.width())
                               .arg(fast.height())
                               .arg(every.width())
                               .arg(every.height())));
        }
    }

    void cells_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("vips");
        QTest::addColumn<int>("normal");
        QTest::addColumn<bool>("bigVips");
        QTest::addColumn<QSize>("spacing");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QSize>("offset");
        QTest::addColumn<QList<QRect>>("cells");

        const QSize hd(1280, 720);
        // Cells of 320x240 make a grid of 1280x480, so (720 - 480) / 2 = 120 is left above it. A
        // rectangle starts half the spacing in, 5 / 2 = 2, and is a full spacing smaller: the big
        // tile is 640 - 5 by 480 - 5 at (2, 122).
        QTest::newRow("vip and three, centred")
            << hd << 1 << 3 << true << QSize(5, 5) << true << QSize(4, 2) << QSize(320, 240) << QSize(0, 120)
            << QList<QRect> { { 2, 122, 635, 475 }, { 642, 122, 315, 235 }, { 962, 122, 315, 235 },
                   { 642, 362, 315, 235 } };
        // Without centring, y starts at 0: neither the offset nor the half spacing is added,
        // though the heights still lose 5. offset() reports 120 all the same.
        QTest::newRow("vip and three, top-aligned")
            << hd << 1 << 3 << true << QSize(5, 5) << false << QSize(4, 2) << QSize(320, 240) << QSize(0, 120)
            << QList<QRect> { { 2, 0, 635, 475 }, { 642, 0, 315, 235 }, { 962, 0, 315, 235 }, { 642, 240, 315, 235 } };
        // The leftover 19 px split 10 before, 9 after.
        QTest::newRow("odd leftover rounds up")
            << QSize(360, 1280) << 0 << 5 << true << QSize(5, 5) << true << QSize(1, 5) << QSize(341, 256)
            << QSize(10, 0)
            << QList<QRect> { { 12, 2, 336, 251 }, { 12, 258, 336, 251 }, { 12, 514, 336, 251 }, { 12, 770, 336, 251 },
                   { 12, 1026, 336, 251 } };
        // The offset is worked out before the cell width is cut to whole pixels: 3 * 426.67 = 1280
        // leaves 0, whereas 3 * 426 = 1278 would leave 1 on each side.
        QTest::newRow("vips as small tiles")
            << hd << 3 << 2 << false << QSize(5, 5) << true << QSize(3, 2) << QSize(426, 320) << QSize(0, 40)
            << QList<QRect> { { 2, 42, 421, 315 }, { 428, 42, 421, 315 }, { 854, 42, 421, 315 }, { 2, 362, 421, 315 },
                   { 428, 362, 421, 315 } };
        QTest::newRow("spacing 8") << hd << 0 << 3 << true << QSize(8, 8) << true << QSize(2, 2) << QSize(480, 360)
                                   << QSize(160, 0)
                                   << QList<QRect> { { 164, 4, 472, 352 }, { 644, 4, 472, 352 },
                                          { 164, 364, 472, 352 } };
    }

    void cells()
    {
        QFETCH(QSize, canvas);
        QFETCH(int, vips);
        QFETCH(int, normal);
        QFETCH(bool, bigVips);
        QFETCH(QSize, spacing);
        QFETCH(bool, centred);
        QFETCH(QSize, grid);
        QFETCH(QSize, tile);
        QFETCH(QSize, offset);
        QFETCH(QList<QRect>, cells);

        GridLogic logic;
        logic.setGridSpacing(spacing);
        logic.setCenterVertically(centred);
        logic.setItems(vips, normal, bigVips);
        // The canvas comes last, so the setters above run before a size is given. They must
        // neither warn nor lose their values, and this call then triggers the layout.
        logic.setCanvasSize(canvas);
        QCOMPARE(QSize(logic.grid().width(), logic.grid().height()), grid);
        QCOMPARE(logic.tileSize(), tile);
        QCOMPARE(logic.offset(), offset);
        QCOMPARE(rects(logic), cells);
        QVERIFY(log->records().empty());
    }

    // Tile rectangles of any layout stay inside the canvas and never overlap.
    void cellsInsideTheCanvas()
    {
        const QList<QSize> canvases { { 1280, 720 }, { 720, 1280 }, { 3000, 100 }, { 100, 3000 }, { 333, 77 } };
        GridLogic logic;
        // Without spacing the tiles touch, so no gap can hide an overlap or a tile that runs past
        // the edge.
        logic.setGridSpacing(QSize(0, 0));
        for (const QSize& canvas : canvases) {
            logic.setCanvasSize(canvas);
            for (int vips = 0; vips <= 8; ++vips) {
                for (int normal = 0; normal <= 40; ++normal) {
                    // Zero items would keep the cells of the previous layout, as the logic object
                    // is reused, so the count below would not match.
                    if (vips + normal == 0)
                        continue;
                    logic.setItems(vips, normal, true);
                    const QList<QRect> placed = rects(logic);
                    QCOMPARE(placed.size(), vips + normal);
                    const QRect area(QPoint(0, 0), canvas);
                    for (int i = 0; i < placed.size(); ++i) {
                        QVERIFY2(area.contains(placed.at(i)),
                            qPrintable(QStringLiteral("%1+%2 on %3x%4 tile %5")
                                           .arg(vips)
                                           .arg(normal)
                                           .arg(canvas.width())
                                           .arg(canvas.height())
                                           .arg(i)));
                        // QRect::intersects is false for neighbours, as right() is x + width - 1:
                        // tiles spanning 0 to 319 and 320 to 639 pass.
                        for (int j = i + 1; j < placed.size(); ++j)
                            QVERIFY(!placed.at(i).intersects(placed.at(j)));
                    }
                }
            }
        }
    }

    void unchangedInputsDoNotRefresh()
    {
        GridLogic logic;
        logic.setCanvasSize(QSize(1280, 720));
        logic.setItems(1, 3, true);
        QSignalSpy grid(&logic, &GridLogic::gridChanged);
        QSignalSpy canvas(&logic, &GridLogic::canvasSizeChanged);
        QSignalSpy items(&logic, &GridLogic::itemsChanged);
        logic.setCanvasSize(QSize(1280, 720));
        logic.setItems(1, 3, true);
        // A spacing of 5x5 and vertical centring are the defaults, so writing them changes
        // nothing.
        logic.setGridSpacing(QSize(5, 5));
        logic.setCenterVertically(true);
        QCOMPARE(grid.count(), 0);
        QCOMPARE(canvas.count(), 0);
        QCOMPARE(items.count(), 0);

        // Each effective setter refreshes before it returns.
        logic.setGridSpacing(QSize(8, 8));
        QCOMPARE(grid.count(), 1);
        // The counts stay the same, but showing the vip as a small tile is a change of items, so
        // both signals go out.
        logic.setItems(1, 3, false);
        QCOMPARE(grid.count(), 2);
        QCOMPARE(items.count(), 1);
        QCOMPARE(logic.cells().size(), 4);
    }

    void earlyReturnsKeepTheCells()
    {
        GridLogic logic;
        logic.setCanvasSize(QSize(1280, 720));
        logic.setItems(1, 3, true);
        const QList<QRect> before = rects(logic);
        QSignalSpy grid(&logic, &GridLogic::gridChanged);
        log->clear();

        // A canvas without width keeps the last cells and logs nothing; the zero counts further
        // down keep them too, but with a warning.
        logic.setCanvasSize(QSize(0, 720));
        QCOMPARE(rects(logic), before);
        QVERIFY(log->records().empty());

        // The zero-width size was stored, so returning to 1280x720 is a change and refreshes. The
        // total of 1 also shows that the zero-width call sent no gridChanged.
        logic.setCanvasSize(QSize(1280, 720));
        QCOMPARE(grid.count(), 1);
        logic.setItems(0, 0, true);
        QCOMPARE(rects(logic), before);
        QCOMPARE(grid.count(), 1);
        const auto warnings = log->withMessage("invalid number of users");
        QCOMPARE(warnings.size(), size_t(1));
        // The rest of this field is an address that differs from run to run, so just the fixed
        // start is compared.
        QVERIFY(warnings.front().field("obj").startsWith(QStringLiteral("GridLogic(0x")));
    }

    // A count below zero counts no one: it is refused with a warning, and the
    // grid of the last real counts stays, with its counts.
    void negativeCountsAreRefused_data()
    {
        QTest::addColumn<int>("vips");
        QTest::addColumn<int>("normal");
        QTest::newRow("negative vips") << -1 << 2;
        QTest::newRow("negative normal") << 1 << -2;
        QTest::newRow("both negative") << -2 << -2;
        // These counts add up to four, so a check of the sum alone would let them through; each
        // count has to be tested by itself.
        QTest::newRow("total above zero") << -1 << 5;
    }
    void negativeCountsAreRefused()
    {
        QFETCH(int, vips);
        QFETCH(int, normal);
        GridLogic logic;
        logic.setCanvasSize(QSize(1280, 720));
        logic.setItems(1, 3, true);
        const QList<QRect> before = rects(logic);
        QSignalSpy grid(&logic, &GridLogic::gridChanged);
        QSignalSpy items(&logic, &GridLogic::itemsChanged);
        log->clear();
        logic.setItems(vips, normal, true);
        QCOMPARE(items.count(), 0);
        QCOMPARE(grid.count(), 0);
        QCOMPARE(logic.numVip(), 1);
        QCOMPARE(logic.numNormal(), 3);
        QCOMPARE(rects(logic), before);
        const auto warnings = log->withMessage("invalid number of users");
        // A failed QCOMPARE leaves the test, so front() is reached only with a record present. Its
        // fields carry the refused counts, not the 1 and 3 still held.
        QCOMPARE(warnings.size(), size_t(1));
        QCOMPARE(warnings.front().field("numVip"), QString::number(vips));
        QCOMPARE(warnings.front().field("numNormal"), QString::number(normal));
        QVERIFY(log->withMessage("failed to compute a valid grid").empty());
        // The next real counts are laid out as ever.
        logic.setItems(0, 2, true);
        QCOMPARE(grid.count(), 1);
        QCOMPARE(logic.cells().size(), 2);
    }

    // Two items have cells 0 and 1. One past the end and a negative index both return a default
    // GridCell. The first check shows that a real cell differs from it, or the other two would
    // prove little.
    void cellOutOfRange()
    {
        GridLogic logic;
        logic.setCanvasSize(QSize(1280, 720));
        logic.setItems(0, 2, true);
        QVERIFY(logic.cell(1) != GridCell {});
        QCOMPARE(logic.cell(2), GridCell {});
        QCOMPARE(logic.cell(-1), GridCell {});
    }
};

// QSize and QRect belong to QtCore, so a QCoreApplication is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestGridLogic)
#include "test_grid_logic.moc"
