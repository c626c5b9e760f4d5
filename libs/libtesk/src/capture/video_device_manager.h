/*
 * Declares a flat list model whose rows are created and dropped by its own polling, never by its
 * users. No row appears before enableDeviceSearch starts the timer. A row's pointer stays the same
 * for as long as its unique name is listed, so a user may hold it until deviceWasRemoved.
 */
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QTimer>

#include "capture/camera_source.h"

#include <functional>
#include <ostream>

class QScreen;
class VideoDeviceInfo;

// The one list model of the video sources (cameras, and when enabled the
// screens and the screen region). Polls the system once device search is
// enabled and adds and removes rows by unique name. Main thread only.
class VideoDeviceManager : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool highPriorityUpdates READ highPriorityUpdates WRITE setHighPriorityUpdates NOTIFY
            highPriorityUpdatesChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)

public:
    explicit VideoDeviceManager(QObject* parent = nullptr);
    ~VideoDeviceManager() override;

    // Null before the manager is constructed and after it is destroyed.
    static VideoDeviceManager* instance() { return instance_; }

    // A valid parent has no rows: the list has no children below its items.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool highPriorityUpdates() const { return highPriorityUpdates_; }
    void setHighPriorityUpdates(bool enabled);
    bool empty() const { return devices_.isEmpty(); }
    bool screenDevicesEnabled() const { return screenDevicesEnabled_; }
    void setScreenDevicesEnabled(bool enabled);

    // Tests replace the system's cameras and screens.
    void setCameraList(std::function<QList<CameraSourceInfo>()> cameras) { cameras_ = std::move(cameras); }
    // Used from the next update on; the rows already present stay until then.
    void setScreenList(std::function<QList<QScreen*>()> screens) { screens_ = std::move(screens); }
    int pollInterval() const { return pollTimer_.interval(); }
    bool polling() const { return pollTimer_.isActive(); }

    Q_INVOKABLE VideoDeviceInfo* getFirstAvailable() const;
    Q_INVOKABLE void enableDeviceSearch(bool enable);

signals:
    void highPriorityUpdatesChanged();
    void emptyChanged();
    // Carries the device object itself, already in the list when this is emitted.
    void deviceWasAdded(VideoDeviceInfo* deviceName);
    // The device has left the list but is not yet deleted, so it can still be read in a direct
    // slot.
    void deviceWasRemoved(VideoDeviceInfo* deviceName);

private slots:
    void update();

private:
    // The caller takes over all returned objects.
    QList<VideoDeviceInfo*> currentSources();
    void append(VideoDeviceInfo* device);
    void remove(VideoDeviceInfo* device);

    static VideoDeviceManager* instance_;
    QTimer pollTimer_;
    bool screenDevicesEnabled_ = false;
    bool highPriorityUpdates_ = false;
    // Owned rows in the order they were added, which can differ from the order of the system's
    // listing.
    QList<VideoDeviceInfo*> devices_;
    std::function<QList<CameraSourceInfo>()> cameras_;
    std::function<QList<QScreen*>()> screens_;
};

std::ostream& operator<<(std::ostream& os, const VideoDeviceManager& manager);
