#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQmlIncubationController>

#include <functional>

// Runs the asynchronous creation of QML objects (asynchronous loaders) in
// slices between the event loop's other work. Qt's own controller, which a
// window installs when the engine has none, gives creation a third of each
// frame while any animation runs: a spinner that waits for a loader then
// slows the loading it waits for threefold, and a large room's tiles took
// half a minute under a software OpenGL. A slice lasts as long as the other
// work took since the slice before, within [sliceMs, maxSliceMs]: where a
// frame is drawn on the main thread (Qt Quick's software renderer) and costs
// more than a slice, a frame after every short slice would leave creation
// well under half the thread. That is where it pays: with OpenGL the frames
// are drawn on a render thread that waits for this one to hand each frame
// over, and Qt's controller fits creation around those hand-overs, so the
// application installs this one with the software renderer only. Install it
// before the first window is created. Lives on the engine's thread.
class SlicedIncubationController : public QObject, public QQmlIncubationController {
    Q_OBJECT

public:
    // A slice this long keeps input and frames flowing between slices: Qt's
    // own slice when nothing animates.
    static constexpr int defaultSliceMs = 10;
    // The longest slice: input waits no longer than this while creation runs.
    static constexpr int defaultMaxSliceMs = 50;

    explicit SlicedIncubationController(
        QObject* parent = nullptr, int sliceMs = defaultSliceMs, int maxSliceMs = defaultMaxSliceMs);

    int sliceMs() const { return sliceMs_; }
    int maxSliceMs() const { return maxSliceMs_; }
    // The time given to the latest slice.
    int lastSliceMs() const { return lastSliceMs_; }
    // Tests replace the monotonic clock, in milliseconds, that the other work
    // is measured on.
    void setClock(std::function<qint64()> nowMs);

protected:
    void incubatingObjectCountChanged(int count) override;
    bool event(QEvent* event) override;

private:
    void schedule();
    qint64 nowMs() const;

    const int sliceMs_;
    const int maxSliceMs_;
    int lastSliceMs_ = 0;
    bool scheduled_ = false;
    QElapsedTimer clock_;
    std::function<qint64()> nowMs_;
    // The end of the latest slice, while creation goes on; -1 once nothing
    // is left, so idle time never counts as other work.
    qint64 sliceEndMs_ = -1;
};
