#pragma once

#include <QSortFilterProxyModel>

// Filters the video device list for the interface (cameras apart from the
// screen region). Created by QML over the device manager; for now it passes
// every row through.
class VideoDeviceFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit VideoDeviceFilterProxyModel(QObject* parent = nullptr);
    static void registerType();
};
