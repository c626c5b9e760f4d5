#include "grid/popout_window.h"

#include <QQmlEngine>

PopoutWindow::PopoutWindow(QWindow* parent)
    : QQuickWindow(parent)
{
    setFlags(flags() | Qt::FramelessWindowHint);
}

void PopoutWindow::registerType()
{
    qmlRegisterType<PopoutWindow>("zediva", 1, 0, "PopoutWindow");
}
