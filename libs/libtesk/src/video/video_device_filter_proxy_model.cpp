#include "video/video_device_filter_proxy_model.h"

#include <QQmlEngine>

VideoDeviceFilterProxyModel::VideoDeviceFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void VideoDeviceFilterProxyModel::registerType()
{
    qmlRegisterType<VideoDeviceFilterProxyModel>("zediva", 1, 0, "VideoDeviceFilterProxyModel");
}
