#pragma once

#include <QObject>
#include <QQmlIncubationController>

// Runs the asynchronous creation of QML objects (asynchronous loaders) in
// slices between the event loop's other work. Qt's own controller, which a
// window installs when the engine has none, gives creation a third of each
// frame while any animation runs: a spinner that waits for a loader then
// slows the loading it waits for threefold, and a large room's tiles took
// half a minute under a software OpenGL. Install it before the first window
// is created. Lives on the engine's thread.
class SlicedIncubationController : public QObject, public QQmlIncubationController {
    Q_OBJECT

public:
    // A slice this long keeps input and frames flowing between slices: Qt's
    // own slice when nothing animates.
    static constexpr int defaultSliceMs = 10;

    explicit SlicedIncubationController(QObject* parent = nullptr, int sliceMs = defaultSliceMs);

    int sliceMs() const { return sliceMs_; }

protected:
    void incubatingObjectCountChanged(int count) override;
    bool event(QEvent* event) override;

private:
    void schedule();

    const int sliceMs_;
    bool scheduled_ = false;
};
