#include "grid/auto_grid_size.h"

#include <QQmlEngine>

AutoGridSize::AutoGridSize(QObject* parent)
    : QObject(parent)
{
}

void AutoGridSize::registerType()
{
    qmlRegisterType<AutoGridSize>("zediva", 1, 0, "AutoGridSize");
}
