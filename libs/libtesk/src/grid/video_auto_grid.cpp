#include "grid/video_auto_grid.h"

#include <QQmlEngine>

VideoAutoGrid::VideoAutoGrid(QQuickItem* parent)
    : QQuickItem(parent)
{
}

void VideoAutoGrid::registerType()
{
    qmlRegisterType<VideoAutoGrid>("zediva", 1, 0, "VideoAutoGrid");
}
