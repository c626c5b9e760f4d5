/*
 * Makes the device filter creatable from QML; registerType must run before a QML document that
 * uses the type is loaded.
 */
#include "video/video_device_filter_proxy_model.h"

#include "qml/qml_module.h"

#include <QQmlEngine>

VideoDeviceFilterProxyModel::VideoDeviceFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void VideoDeviceFilterProxyModel::registerType()
{
    qmlRegisterType<VideoDeviceFilterProxyModel>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoDeviceFilterProxyModel");
}
