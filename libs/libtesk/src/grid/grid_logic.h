#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QVector>

// One grid of the video tile layout: columns x rows cells in row-major order.
// Tiles are 4:3; a big tile (a VIP) covers a 2 x 2 block, a small tile one
// cell. A value type without state between calls; the solver below is its
// only producer.
class GridCandidate {
public:
    enum Cell { Empty = 0, Big = 1, Small = 2 };

    GridCandidate() = default;
    explicit GridCandidate(QSize size);

    int width() const { return width_; }
    int height() const { return height_; }
    const QVector<int>& cells() const { return cells_; }
    int cellAt(int x, int y) const { return cells_.at(y * width_ + x); }

    // Fills the empty grid greedily, row by row; a big tile is tried first at
    // every cell. Strict placement also wants the first row full and the last
    // row started, so that no candidate wins with a hollow edge.
    bool place(int bigCount, int smallCount, bool strict);
    int emptyCells() const;
    // Wasted pixels on the canvas: the empty cells plus what the grid, scaled
    // to fit, leaves uncovered. Lower is better, never negative.
    qint64 score(qint64 canvasArea, QSize canvas) const;
    // (small tiles, big tiles) by their top-left cell, in row-major order. It
    // clears the grid while listing, so call it on a copy.
    QPair<QList<QPoint>, QList<QPoint>> tiles();
    void putTile(int x, int y, int kind);
    void removeTile(int x, int y);

private:
    QVector<int> cells_;
    int width_ = 0;
    int height_ = 0;
};

// The candidate sizes (columns, rows) for the tile counts: rows ascending,
// then columns ascending.
QList<QSize> gridCandidates(int bigCount, int smallCount);

// What a grid of that size with that many empty cells wastes on the canvas
// (see GridCandidate::score).
qint64 gridScore(QSize size, int emptyCells, qint64 canvasArea, QSize canvas);

// Whether a filled candidate replaces the best so far. Within 25 px² the
// scores count as equal and fewer empty cells decide, so that rounding of the
// scaled sizes never picks a grid with more holes.
bool replacesBest(qint64 score, int emptyCells, qint64 bestScore, int bestEmptyCells);

// The best filled grid for the tiles on the canvas, or the empty 0 x 0 grid.
GridCandidate solveGrid(int bigCount, int smallCount, QSize canvas);

// The grid's size in tile units (4:3 cells) scaled to fit the canvas.
QSizeF scaledGridSize(int columns, int rows, QSize canvas);

// One tile rectangle in the canvas's pixels.
struct GridCell {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool operator==(const GridCell& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const GridCell& o) const { return !(*this == o); }
};

// Turns the canvas, the tile counts, the spacing and the centring into one
// rectangle per tile, big tiles first. Every effective change recomputes at
// once, inside the setter. Lives on the main thread, inside the grid item.
class GridLogic : public QObject {
    Q_OBJECT

public:
    explicit GridLogic(QObject* parent = nullptr);
    ~GridLogic() override;

    QSize canvasSize() const { return canvasSize_; }
    QSize gridSpacing() const { return gridSpacing_; }
    bool centerVertically() const { return centerVertically_; }
    int numVip() const { return numVip_; }
    int numNormal() const { return numNormal_; }
    bool bigVips() const { return bigVips_; }
    const GridCandidate& grid() const { return grid_; }
    QSize tileSize() const { return tileSize_; }
    QSize offset() const { return offset_; }
    const QList<GridCell>& cells() const { return cells_; }

    void setCanvasSize(QSize size);
    void setGridSpacing(QSize spacing);
    void setCenterVertically(bool value);
    void setItems(int numVip, int numNormal, bool bigVips);

    // The all-zero cell for an index outside the list.
    GridCell cell(int index) const;
    QList<GridCell> buildCells(int bigCount, int smallCount) const;

signals:
    void canvasSizeChanged(QSize canvasSize);
    void gridSpacingChanged(QSize gridSpacing);
    void itemsChanged();
    void gridChanged();
    void centerVerticallyChanged();

private slots:
    void refreshGrid();

private:
    QSize canvasSize_ { -1, -1 };
    int numVip_ = 0;
    int numNormal_ = 0;
    bool bigVips_ = true;
    GridCandidate grid_;
    QList<GridCell> cells_;
    QSize tileSize_ { 0, 0 };
    QSize offset_ { -1, -1 };
    QSize gridSpacing_ { 5, 5 };
    bool centerVertically_ = true;
};
