/*
 * Finds the grid of 4:3 cells that best covers a canvas with big (2 x 2 cells) and small (1 cell)
 * tiles, and turns it into pixel rectangles. A changed property of GridLogic emits a signal that
 * runs refreshGrid; solveGrid then ranks the sizes from gridCandidates by gridScore and fills the
 * promising ones with GridCandidate::place. scaledGridSize serves both the ranking and the final
 * geometry, so the two agree. buildCells reads the tiles back into the list behind cell().
 */
#include "grid/grid_logic.h"

#include "flog/flog.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The double nearest to 4/3: the tiles' aspect ratio.
constexpr double kTileAspect = 1.3333333333333333;
// Scores this close count as a tie (square pixels).
constexpr qint64 kTieBand = 25;

} // namespace

GridCandidate::GridCandidate(QSize size)
    : width_(std::max(0, size.width()))
    , height_(std::max(0, size.height()))
{
    cells_.fill(Empty, width_ * height_);
}

// Walks the cells row by row, putting a big tile wherever its four cells are free and a small one
// elsewhere. With 1 big and 2 small in 3 x 2 cells, the big one takes the left four and the small
// ones the last column. False means that tiles were left over or, if strict, that the top row got
// a hole before the last tile or the bottom-left cell stayed empty.
bool GridCandidate::place(int bigCount, int smallCount, bool strict)
{
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const int i = y * width_ + x;
            // The edge tests must come first: in the last column i + 1 is already the next row,
            // and in the last row i + width_ is past the end.
            if (bigCount > 0 && y + 1 < height_ && x + 1 < width_ && cells_.at(i) == Empty && cells_.at(i + 1) == Empty
                && cells_.at(i + width_) == Empty && cells_.at(i + width_ + 1) == Empty) {
                putTile(x, y, Big);
                --bigCount;
            } else if (smallCount > 0 && cells_.at(i) == Empty) {
                putTile(x, y, Small);
                --smallCount;
            } else if (strict && y == 0 && cells_.at(i) == Empty) {
                return false;
            }
            if (bigCount == 0 && smallCount == 0)
                return !strict || cells_.at((height_ - 1) * width_) != Empty;
        }
    }
    return false;
}

int GridCandidate::emptyCells() const
{
    return static_cast<int>(std::count(cells_.cbegin(), cells_.cend(), static_cast<int>(Empty)));
}

qint64 GridCandidate::score(qint64 canvasArea, QSize canvas) const
{
    return gridScore(QSize(width_, height_), emptyCells(), canvasArea, canvas);
}

// Empties the grid while reading it. The scan meets a big tile at its top-left cell, and removing
// all four cells at once keeps the other three from being reported as tiles too.
QPair<QList<QPoint>, QList<QPoint>> GridCandidate::tiles()
{
    QList<QPoint> small;
    QList<QPoint> big;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const int value = cells_.at(y * width_ + x);
            if (value == Empty)
                continue;
            (value == Big ? big : small).append(QPoint(x, y));
            removeTile(x, y);
        }
    }
    return { small, big };
}

void GridCandidate::putTile(int x, int y, int kind)
{
    Q_ASSERT(x >= 0 && y >= 0 && x < width_ && y < height_);
    cells_[y * width_ + x] = kind;
    if (kind == Big) {
        Q_ASSERT(x + 1 < width_ && y + 1 < height_);
        cells_[y * width_ + x + 1] = kind;
        cells_[(y + 1) * width_ + x] = kind;
        cells_[(y + 1) * width_ + x + 1] = kind;
    }
}

void GridCandidate::removeTile(int x, int y)
{
    const bool big = cellAt(x, y) == Big;
    cells_[y * width_ + x] = Empty;
    if (big) {
        cells_[y * width_ + x + 1] = Empty;
        cells_[(y + 1) * width_ + x] = Empty;
        cells_[(y + 1) * width_ + x + 1] = Empty;
    }
}

// Lists sizes by rising height. 1 big and 2 small tiles need 6 cells, and heights 2 and 3 give 3 x
// 2, 2 x 3 and 3 x 3. No tiles give no sizes.
QList<QSize> gridCandidates(int bigCount, int smallCount)
{
    QList<QSize> out;
    // The bounds below hold for counts of tiles only: a negative count would
    // give sizes without a side.
    if (bigCount < 0 || smallCount < 0)
        return out;
    const int cells = smallCount + 4 * bigCount;
    const int maxDim = bigCount > 0 ? (smallCount + 1) / 2 + 2 * bigCount : smallCount;
    for (int h = bigCount > 0 ? 2 : 1; h <= maxDim; ++h) {
        // How many big tiles stack in one pair of columns. With big tiles h starts at 2, so the
        // divisions by half below never meet a zero. 3 big tiles at height 4 stack two to a pair
        // and need at least 4 columns.
        const int half = h / 2;
        const int lo = std::max(cells / h, bigCount > 0 ? ((bigCount - 1 + half) / half) * 2 : 0);
        const int hi = std::max(lo, bigCount > 0 ? (maxDim - 1 + half) / half : (smallCount + h - 1) / h);
        for (int w = lo; w <= hi; ++w) {
            if (qint64(w) * h >= cells)
                out.append(QSize(w, h));
        }
    }
    return out;
}

// Lower is better: the canvas area outside the grid plus the area of its empty cells. On 800 x
// 600, 3 small tiles score about 120000 in 2 x 2 (one empty cell of 400 x 300) and about 320000 in
// 3 x 1 (a strip of 800 x 200).
qint64 gridScore(QSize size, int emptyCells, qint64 canvasArea, QSize canvas)
{
    // A grid without cells covers nothing; its cells' share would divide by zero.
    if (size.width() < 1 || size.height() < 1)
        return canvasArea;
    const QSizeF scaled = scaledGridSize(size.width(), size.height(), canvas);
    const double sw = scaled.width();
    const double sh = scaled.height();
    // The order of operations and the two truncations decide ties of 1 px²;
    // the tie band is tuned to exactly these numbers.
    return static_cast<qint64>(emptyCells * ((sh / size.height()) * (sw / size.width()))) - static_cast<qint64>(sw * sh)
        + canvasArea;
}

// Scores 20 apart tie, and fewer empty cells win even with the worse score; 26 apart, the score
// decides. A full tie keeps the earlier size, so the order of gridCandidates counts.
bool replacesBest(qint64 score, int emptyCells, qint64 bestScore, int bestEmptyCells)
{
    if (std::llabs(score - bestScore) > kTieBand)
        return score < bestScore;
    return emptyCells < bestEmptyCells;
}

GridCandidate solveGrid(int bigCount, int smallCount, QSize canvas)
{
    const QList<QSize> sizes = gridCandidates(bigCount, smallCount);
    // 64 bits: a 46341 px square canvas already overflows an int.
    const qint64 canvasArea = qint64(canvas.width()) * canvas.height();
    if (sizes.isEmpty() || canvasArea <= 0)
        return {};

    GridCandidate best;
    bool haveBest = false;
    qint64 bestScore = 0;
    int bestEmpty = 0;
    const qint64 tileCells = 4 * qint64(bigCount) + smallCount;
    for (const QSize& size : sizes) {
        // A grid that takes every tile leaves the rest of its cells empty, so
        // its score is known before it is filled: only a size that would
        // replace the best is worth the walk over its cells. A room of n has
        // about n sizes, and filling them all would walk over n² cells.
        const int empty = static_cast<int>(qint64(size.width()) * size.height() - tileCells);
        const qint64 score = gridScore(size, empty, canvasArea, canvas);
        if (haveBest && !replacesBest(score, empty, bestScore, bestEmpty))
            continue;
        GridCandidate grid(size);
        // Having enough cells does not mean a fit: two big tiles in 4 x 3 leave the bottom row
        // bare and are refused. The best so far must then stay untouched.
        if (!grid.place(bigCount, smallCount, true))
            continue;
        Q_ASSERT(grid.emptyCells() == empty);
        haveBest = true;
        bestScore = score;
        bestEmpty = empty;
        best = std::move(grid);
    }
    return best;
}

QSizeF scaledGridSize(int columns, int rows, QSize canvas)
{
    return QSizeF(columns * kTileAspect, rows).scaled(QSizeF(canvas), Qt::KeepAspectRatio);
}

GridLogic::GridLogic(QObject* parent)
    : QObject(parent)
{
    // The setters only store and emit. These connections are made first, so a slot added later to
    // the same signal runs after the layout is refreshed.
    connect(this, &GridLogic::canvasSizeChanged, this, &GridLogic::refreshGrid);
    connect(this, &GridLogic::itemsChanged, this, &GridLogic::refreshGrid);
    connect(this, &GridLogic::gridSpacingChanged, this, &GridLogic::refreshGrid);
    connect(this, &GridLogic::centerVerticallyChanged, this, &GridLogic::refreshGrid);
}

GridLogic::~GridLogic() = default;

void GridLogic::setCanvasSize(QSize size)
{
    if (size == canvasSize_)
        return;
    canvasSize_ = size;
    emit canvasSizeChanged(size);
}

void GridLogic::setGridSpacing(QSize spacing)
{
    if (spacing == gridSpacing_)
        return;
    gridSpacing_ = spacing;
    emit gridSpacingChanged(spacing);
}

void GridLogic::setCenterVertically(bool value)
{
    if (value == centerVertically_)
        return;
    centerVertically_ = value;
    emit centerVerticallyChanged();
}

void GridLogic::setItems(int numVip, int numNormal, bool bigVips)
{
    // Counts of participants: below zero they count nothing, and the grid
    // laid out for the last real counts stays.
    if (numVip < 0 || numNormal < 0) {
        FLOG_WARNING << "invalid number of users" << flog::make_field("obj", *this)
                     << flog::make_field("numVip", numVip) << flog::make_field("numNormal", numNormal);
        return;
    }
    if (numVip == numVip_ && numNormal == numNormal_ && bigVips == bigVips_)
        return;
    numVip_ = numVip;
    numNormal_ = numNormal;
    bigVips_ = bigVips;
    emit itemsChanged();
}

GridCell GridLogic::cell(int index) const
{
    return index >= 0 && index < cells_.size() ? cells_.at(index) : GridCell {};
}

// The early returns leave the layout alone and emit no gridChanged, so cell() goes on serving the
// last one.
void GridLogic::refreshGrid()
{
    if (canvasSize_.width() < 1 || canvasSize_.height() < 1)
        return;
    const int total = numVip_ + numNormal_;
    if (total <= 0) {
        FLOG_WARNING << "invalid number of users" << flog::make_field("obj", *this);
        return;
    }
    const int bigCount = bigVips_ ? numVip_ : 0;
    const int smallCount = bigVips_ ? numNormal_ : total;
    grid_ = solveGrid(bigCount, smallCount, canvasSize_);
    if (grid_.width() != 0 && grid_.height() != 0) {
        const QSizeF scaled = scaledGridSize(grid_.width(), grid_.height(), canvasSize_);
        const int gw = static_cast<int>(scaled.width());
        const int gh = static_cast<int>(scaled.height());
        // Rounded down, so the tiles never outgrow the scaled grid: 3 x 2 cells on a 1000 x 600
        // canvas scale to 1000 x 500, which gives tiles of 333 x 250 and an offset of 0, 50.
        tileSize_ = QSize(gw / grid_.width(), gh / grid_.height());
        // Halves round up: an odd leftover puts the extra pixel before the grid.
        offset_ = QSize(static_cast<int>(std::floor((canvasSize_.width() - gw) / 2.0 + 0.5)),
            static_cast<int>(std::floor((canvasSize_.height() - gh) / 2.0 + 0.5)));
    } else {
        FLOG_WARNING << "failed to compute a valid grid" << flog::make_field("obj", *this)
                     << flog::make_field("canvas", canvasSize_) << flog::make_field("numVip", numVip_)
                     << flog::make_field("numNormal", numNormal_) << flog::make_field("bigVips", bigVips_);
        tileSize_ = QSize(0, 0);
        offset_ = QSize(0, 0);
    }
    cells_ = buildCells(bigCount, smallCount);
    emit gridChanged();
}

QList<GridCell> GridLogic::buildCells(int bigCount, int smallCount) const
{
    // tiles() empties what it reads, and grid_ must stay whole.
    GridCandidate copy = grid_;
    const auto [small, big] = copy.tiles();
    if (big.size() != bigCount || small.size() != smallCount)
        return {};

    const int tw = tileSize_.width();
    const int th = tileSize_.height();
    const int spW = gridSpacing_.width();
    const int spH = gridSpacing_.height();
    // The spacing is cut out of the tile, half of it on the leading side. With 333 px wide tiles,
    // spacing 10 and no offset, a big tile in column 0 runs from x 5 to 661, and a small one in
    // column 2 starts at 671.
    auto at = [&](const QPoint& p, int span) {
        GridCell c;
        c.x = tw * p.x() + offset_.width() + spW / 2;
        c.y = th * p.y() + (centerVertically_ ? offset_.height() + spH / 2 : 0);
        c.w = span * tw - spW;
        c.h = span * th - spH;
        return c;
    };
    // Big tiles go first, so an index below bigCount passed to cell() is a big one.
    QList<GridCell> out;
    out.reserve(big.size() + small.size());
    for (const QPoint& p : big)
        out.append(at(p, 2));
    for (const QPoint& p : small)
        out.append(at(p, 1));
    return out;
}
