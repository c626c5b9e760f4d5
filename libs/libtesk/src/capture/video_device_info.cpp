/*
 * Holds the identity of one video source: the unique name stays fixed, while the id can follow the
 * source's place in the listing.
 */
#include "capture/video_device_info.h"

#include "types/meta_types.h"
#include "types/qml_module.h"

#include <QQmlEngine>

VideoDeviceInfo::VideoDeviceInfo(int id, Type type, QString name, QString uniqueName, QObject* parent)
    : QObject(parent)
    , id_(id)
    , type_(type)
    , name_(std::move(name))
    , uniqueName_(std::move(uniqueName))
{
    // Without this, the QML engine could take over a parentless device returned from an invokable
    // method and garbage-collect it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// VideoDeviceManager::update calls this when a source has moved in the listing, so the object and
// pointers to it stay valid.
void VideoDeviceInfo::setId(int id)
{
    if (id == id_)
        return;
    id_ = id;
    emit idChanged();
}

void VideoDeviceInfo::registerType()
{
    qmlRegisterUncreatableType<VideoDeviceInfo>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "VideoDeviceInfo", QString::fromLatin1(qml_reason::doNotInstantiate));
    registerMetaTypeOnce<VideoDeviceInfo::Type>("Type");
}

std::ostream& operator<<(std::ostream& os, VideoDeviceInfo::Type type)
{
    switch (type) {
    case VideoDeviceInfo::Camera:
        return os << "Camera";
    case VideoDeviceInfo::Screen:
        return os << "Screen";
    case VideoDeviceInfo::Region:
        return os << "Region";
    case VideoDeviceInfo::Window:
        return os << "Window";
    // Covers Invalid and numbers outside the enum.
    default:
        return os << "Unknown";
    }
}

std::ostream& operator<<(std::ostream& os, const VideoDeviceInfo* device)
{
    if (!device)
        return os << "VideoDeviceInfo[nullptr]";
    return os << "VideoDeviceInfo[id=" << device->id() << ",type=" << device->type()
              << ",name=" << device->name().toStdString() << ",unique=" << device->uniqueName().toStdString() << "]";
}
