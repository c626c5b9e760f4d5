#include "grid/auto_grid_size.h"

#include "types/qml_module.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The smallest video width anyone may ask for.
constexpr int kMinVideoWidth = 10;
// Publishing the size this long after the last search coalesces a burst of writes.
constexpr int kPublishDelayMs = 33;

// Doubles from the ratio leave the int's range only for absurd ratios; the
// published height is cut to it rather than converted out of range.
int saturatedInt(double value)
{
    return static_cast<int>(
        std::clamp<double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <typename T, typename Signal> void store(AutoGridSize* self, T& field, T value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    emit(self->*changed)();
}

} // namespace

AutoGridSize::AutoGridSize(QObject* parent)
    : QObject(parent)
    , timer_(this)
{
    // One shot: a search that changes the size starts it, so a repeating timer
    // would only wake 30 times a second with nothing to publish.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AutoGridSize::updateWidthAndHeightFromBest);
}

AutoGridSize::~AutoGridSize() = default;

void AutoGridSize::setVideoCount(int value)
{
    if (value == videoCount_)
        return;
    videoCount_ = value;
    emit videoCountChanged();
    computeBest();
}

void AutoGridSize::setAspectRatio(double value)
{
    if (!std::isfinite(value) || value <= 0 || value == aspectRatio_)
        return;
    aspectRatio_ = value;
    emit aspectRatioChanged();
    computeBest();
}

void AutoGridSize::setMaxWidth(int value)
{
    if (value == maxWidth_)
        return;
    maxWidth_ = value;
    emit maxWidthChanged();
    computeBest();
}

void AutoGridSize::setMaxHeight(int value)
{
    if (value == maxHeight_)
        return;
    maxHeight_ = value;
    emit maxHeightChanged();
    computeBest();
}

void AutoGridSize::setMinVideoWidth(int value)
{
    value = std::max(value, kMinVideoWidth);
    if (value == minVideoWidth_)
        return;
    minVideoWidth_ = value;
    emit minVideoWidthChanged();
    computeBest();
}

void AutoGridSize::setMaxVideoWidth(int value)
{
    if (value == maxVideoWidth_)
        return;
    maxVideoWidth_ = value;
    emit maxVideoWidthChanged();
    computeBest();
}

void AutoGridSize::setSymmetricScore(int value)
{
    if (value == symmetricScore_)
        return;
    symmetricScore_ = value;
    emit symmetricScoreChanged();
    computeBest();
}

int AutoGridSize::clampWidth(double width) const
{
    // Clamped as a double, so a width from a tiny ratio never overflows the int.
    return static_cast<int>(std::max<double>(minVideoWidth_, std::min<double>(maxVideoWidth_, width)));
}

void AutoGridSize::computeBest()
{
    const int limit = std::min(minVideoWidth_, maxVideoWidth_);
    const int startColumns = std::max(1, std::min(videoCount_, maxWidth_ / std::max(1, limit)));
    // Scores and products in 64 bits or doubles: rows times a row height, or a
    // width plus the bonus, overflow an int long before QML's values look absurd.
    qint64 bestScore = limit;
    int bestWidth = limit;
    int bestColumns = startColumns;
    int bestRows = static_cast<int>(std::ceil(double(videoCount_) / startColumns));

    for (int n = startColumns; n >= 1; --n) {
        int w = clampWidth(maxWidth_ / n);
        const int r = std::max(1, static_cast<int>(std::ceil(double(videoCount_) / n)));
        double total = r * std::floor(w * aspectRatio_);
        if (total > maxHeight_) {
            w = clampWidth(std::floor((maxHeight_ / r) / aspectRatio_));
            total = r * std::floor(w * aspectRatio_);
        }
        const qint64 score = qint64(w) + (qint64(r) * n == videoCount_ ? symmetricScore_ : 0);
        // Equal scores keep the earlier, wider candidate.
        if (score > bestScore && qint64(n) * w <= maxWidth_ && total <= maxHeight_) {
            bestScore = score;
            bestWidth = w;
            bestColumns = n;
            bestRows = r;
        }
    }

    if (timer_.isActive())
        timer_.start();
    const int width = bestWidth;
    const int height = saturatedInt(bestWidth * aspectRatio_);
    if (width != bestWidth_ || height != bestHeight_) {
        bestWidth_ = width;
        bestHeight_ = height;
        timer_.start(kPublishDelayMs);
    }
    store(this, rows_, bestRows, &AutoGridSize::rowsChanged);
    store(this, columns_, bestColumns, &AutoGridSize::columnsChanged);
}

void AutoGridSize::updateWidthAndHeightFromBest()
{
    store(this, videoWidth_, bestWidth_, &AutoGridSize::videoWidthChanged);
    store(this, videoHeight_, bestHeight_, &AutoGridSize::videoHeightChanged);
}

void AutoGridSize::registerType()
{
    qmlRegisterType<AutoGridSize>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "AutoGridSize");
}
