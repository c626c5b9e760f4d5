/*
 * Filters the device list down to the allowed types by reading the device object from each source
 * row. The base class keeps the mapping; this code supplies the row test, reruns it when the types
 * change and turns row changes into sizeChanged for QML.
 */
#include "capture/video_device_filter_proxy_model.h"

#include "capture/video_device_info.h"
#include "types/qml_module.h"

#include <QQmlEngine>

namespace {
// Must equal the role number that VideoDeviceManager::roleNames gives to "device".
constexpr int deviceRole = Qt::UserRole + 1;
}

VideoDeviceFilterProxyModel::VideoDeviceFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // size is just rowCount(), so each signal that can change the row count has to announce it.
    connect(this, &QAbstractItemModel::rowsInserted, this, &VideoDeviceFilterProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &VideoDeviceFilterProxyModel::sizeChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &VideoDeviceFilterProxyModel::sizeChanged);
}

VideoDeviceFilterProxyModel::~VideoDeviceFilterProxyModel() = default;

void VideoDeviceFilterProxyModel::registerType()
{
    qmlRegisterType<VideoDeviceFilterProxyModel>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoDeviceFilterProxyModel");
}

void VideoDeviceFilterProxyModel::setAllowedTypes(QList<int> allowedTypes)
{
    if (allowedTypes == allowedTypes_)
        return;
    allowedTypes_ = allowedTypes;
    // QML sets sourceModel and allowedTypes in no fixed order; a mapping built
    // in between (by a read of size) would otherwise keep rejecting every
    // existing device until a row is inserted.
    invalidateFilter();
    emit allowedTypesChanged(allowedTypes_);
}

// First row that passed the filter, or null when none did.
VideoDeviceInfo* VideoDeviceFilterProxyModel::getFirstAvailable() const
{
    if (rowCount() == 0)
        return nullptr;
    return qobject_cast<VideoDeviceInfo*>(data(index(0, 0), deviceRole).value<QObject*>());
}

// Rejects everything without a source model, and rows that hold no VideoDeviceInfo. An empty
// allowedTypes_ also rejects all; with {1} only cameras pass, with {3} only the region.
bool VideoDeviceFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!source.isValid())
        return false;
    const auto* device = qobject_cast<VideoDeviceInfo*>(source.data(deviceRole).value<QObject*>());
    return device && allowedTypes_.contains(device->type());
}
