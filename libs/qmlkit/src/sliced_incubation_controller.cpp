#include "sliced_incubation_controller.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

SlicedIncubationController::SlicedIncubationController(QObject* parent, int sliceMs, int maxSliceMs)
    : QObject(parent)
    , sliceMs_(sliceMs)
    , maxSliceMs_(std::max(sliceMs, maxSliceMs))
{
    clock_.start();
}

void SlicedIncubationController::setClock(std::function<qint64()> nowMs)
{
    nowMs_ = std::move(nowMs);
}

qint64 SlicedIncubationController::nowMs() const
{
    return nowMs_ ? nowMs_() : clock_.elapsed();
}

void SlicedIncubationController::incubatingObjectCountChanged(int count)
{
    if (count > 0)
        schedule();
    else
        sliceEndMs_ = -1;
}

bool SlicedIncubationController::event(QEvent* event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    scheduled_ = false;
    // As long as the other work took since the last slice: creation keeps
    // about half the thread however much a frame costs.
    const qint64 otherWork = sliceEndMs_ >= 0 ? nowMs() - sliceEndMs_ : 0;
    lastSliceMs_ = static_cast<int>(std::clamp<qint64>(otherWork, sliceMs_, maxSliceMs_));
    incubateFor(lastSliceMs_);
    if (incubatingObjectCount() > 0) {
        sliceEndMs_ = nowMs();
        schedule();
    } else {
        sliceEndMs_ = -1;
    }
    return true;
}

void SlicedIncubationController::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    // Posted, not called: whatever the event loop holds (input, a window's
    // frame) goes before the next slice.
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
}
