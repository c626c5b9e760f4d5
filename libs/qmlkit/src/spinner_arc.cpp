#include "spinner_arc.h"

#include <QEasingCurve>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

SpinnerArc::SpinnerArc(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    stepTimer_.setInterval(1000 / stepsPerSecond);
    connect(&stepTimer_, &QTimer::timeout, this, &SpinnerArc::step);
}

void SpinnerArc::setRunning(bool running)
{
    if (running == running_)
        return;
    running_ = running;
    if (running_)
        sinceStart_.start();
    const bool phaseChanged = phaseMs_ != 0;
    phaseMs_ = 0;
    updateStepping();
    // A stopped arc paints nothing: once cleared, it costs no frame more.
    update();
    emit runningChanged();
    if (phaseChanged)
        emit phaseMsChanged();
}

void SpinnerArc::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
    emit colorChanged();
}

void SpinnerArc::setLineWidth(qreal width)
{
    if (qFuzzyCompare(width, lineWidth_))
        return;
    lineWidth_ = width;
    update();
    emit lineWidthChanged();
}

void SpinnerArc::setCycleMs(int ms)
{
    ms = std::max(1, ms);
    if (ms == cycleMs_)
        return;
    cycleMs_ = ms;
    update();
    emit cycleMsChanged();
}

void SpinnerArc::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateStepping();
}

void SpinnerArc::updateStepping()
{
    // A step asks the window for a frame even where the arc does not show:
    // only a running arc in a window, and not hidden, steps.
    const bool stepping = running_ && isVisible() && window();
    if (stepping && !stepTimer_.isActive())
        stepTimer_.start();
    else if (!stepping)
        stepTimer_.stop();
}

void SpinnerArc::step()
{
    // From the clock, not a count of steps: a late step catches up.
    phaseMs_ = static_cast<int>(sinceStart_.elapsed() % (2 * qint64(cycleMs_)));
    update();
    emit phaseMsChanged();
}

SpinnerArc::Arc SpinnerArc::arcAt(int phaseMs, int cycleMs)
{
    const qreal fullTurn = 2 * M_PI;
    // Within a hair of a full turn: a sweep of exactly one turn would read
    // as none.
    const qreal almostFull = fullTurn - 0.001;
    const qreal shortArc = 19 * M_PI / 10;
    const QEasingCurve ease(QEasingCurve::InOutCubic);
    const int within = phaseMs % cycleMs;
    const qreal t = ease.valueForProgress(qreal(within) / cycleMs);
    const qreal turned = fullTurn * within / cycleMs;
    qreal start, end;
    if (phaseMs < cycleMs) {
        // The head runs ahead: the arc grows from a tenth of a turn to three
        // quarters.
        end = t * 3 * M_PI / 2;
        start = shortArc + t * (almostFull - shortArc);
    } else {
        // The tail catches up: back to a tenth.
        end = 3 * M_PI / 2 + t * (almostFull - 3 * M_PI / 2);
        start = t * shortArc;
    }
    qreal sweep = std::fmod(end - start, fullTurn);
    if (sweep < 0)
        sweep += fullTurn;
    return { start + turned, sweep };
}

void SpinnerArc::paint(QPainter* painter)
{
    if (!running_)
        return;
    const qreal radius = std::min(width(), height()) / 2 - lineWidth_;
    if (radius <= 0)
        return;
    const Arc arc = arcAt(phaseMs_, cycleMs_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color_, lineWidth_, Qt::SolidLine, Qt::FlatCap));
    const QRectF circle(width() / 2 - radius, height() / 2 - radius, 2 * radius, 2 * radius);
    // QPainter counts sixteenths of a degree anticlockwise; the arc's angles
    // run clockwise.
    painter->drawArc(circle, qRound(-qRadiansToDegrees(arc.start) * 16), qRound(-qRadiansToDegrees(arc.sweep) * 16));
}
