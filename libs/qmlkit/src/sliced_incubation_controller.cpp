#include "sliced_incubation_controller.h"

#include <QCoreApplication>
#include <QEvent>

SlicedIncubationController::SlicedIncubationController(QObject* parent, int sliceMs)
    : QObject(parent)
    , sliceMs_(sliceMs)
{
}

void SlicedIncubationController::incubatingObjectCountChanged(int count)
{
    if (count > 0)
        schedule();
}

bool SlicedIncubationController::event(QEvent* event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    scheduled_ = false;
    incubateFor(sliceMs_);
    if (incubatingObjectCount() > 0)
        schedule();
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
