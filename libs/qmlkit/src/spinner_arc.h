#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <QTimer>

// The turning arc of the kit's indeterminate spinner (ProgressCircle): an arc
// that runs round while its length grows and shrinks. It moves in steps,
// stepsPerSecond a second, each painting the arc where it stands at that
// moment, and only while running and visible. A spinner animated every
// frame keeps the window drawing at the display's rate for as long as
// something loads (a shared screen whose first picture does not come, say):
// with Qt Quick's software renderer a canvas repainted each animation tick
// drew two frames a tick, about 120 a second. Lives on the GUI thread.
class SpinnerArc : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    // One turn, and one of the two halves of the length's cycle.
    Q_PROPERTY(int cycleMs READ cycleMs WRITE setCycleMs NOTIFY cycleMsChanged)
    // Where the arc stands in its cycle of two turns, in milliseconds; moves
    // with each step.
    Q_PROPERTY(int phaseMs READ phaseMs NOTIFY phaseMsChanged)

public:
    // Enough for a turning arc to read as motion; a frame rate that a window
    // with nothing else moving can afford.
    static constexpr int stepsPerSecond = 25;

    explicit SpinnerArc(QQuickItem* parent = nullptr);

    bool running() const { return running_; }
    void setRunning(bool running);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width);
    int cycleMs() const { return cycleMs_; }
    void setCycleMs(int ms);
    int phaseMs() const { return phaseMs_; }

    void paint(QPainter* painter) override;

    // The arc at a phase of its cycle, in radians clockwise from three
    // o'clock: where it starts and how far it runs.
    struct Arc {
        qreal start;
        qreal sweep;
    };
    static Arc arcAt(int phaseMs, int cycleMs);

signals:
    void runningChanged();
    void colorChanged();
    void lineWidthChanged();
    void cycleMsChanged();
    void phaseMsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void step();
    void updateStepping();

    bool running_ = false;
    QColor color_ = Qt::black;
    qreal lineWidth_ = 3;
    int cycleMs_ = 1200;
    int phaseMs_ = 0;
    QTimer stepTimer_;
    QElapsedTimer sinceStart_;
};
