/*
 * Keeps a list of device objects in step with what the system reports. A timer calls update, which
 * takes a fresh listing from currentSources, compares it with the rows by unique name and passes
 * the differences to remove and append. Those two alone change devices_, and they wrap each change
 * in the model's begin and end calls, so attached views and proxies stay consistent.
 */
#include "capture/video_device_manager.h"

#include "capture/video_device_info.h"
#include "flog/flog.h"

#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

VideoDeviceManager* VideoDeviceManager::instance_ = nullptr;

namespace {
constexpr int normalPollMs = 2500;
constexpr int highPriorityPollMs = 500;
} // namespace

VideoDeviceManager::VideoDeviceManager(QObject* parent)
    : QAbstractListModel(parent)
{
    // Thrown before instance_ is touched. The destructor does not run for an object whose
    // constructor threw, so the first manager stays registered.
    if (instance_)
        throw std::runtime_error("VideoDeviceManager only one instance allowed");
    instance_ = this;
    cameras_ = availableCameraSources;
    screens_ = [] { return QGuiApplication::screens(); };
    // Sets the interval only; polling begins with enableDeviceSearch(true).
    pollTimer_.setInterval(normalPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &VideoDeviceManager::update);
}

VideoDeviceManager::~VideoDeviceManager()
{
    if (instance_ == this)
        instance_ = nullptr;
    // Each row is also a child of this object. Deleting it here takes it off the child list, so
    // the base destructor does not delete it again.
    qDeleteAll(devices_);
}

int VideoDeviceManager::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : devices_.size();
}

// The role is ignored: each one yields the device pointer. An invalid index has row -1 and gives
// an empty QVariant.
QVariant VideoDeviceManager::data(const QModelIndex& index, int) const
{
    if (index.row() < 0 || index.row() >= devices_.size())
        return {};
    return QVariant::fromValue(devices_.at(index.row()));
}

QHash<int, QByteArray> VideoDeviceManager::roleNames() const
{
    return { { Qt::UserRole + 1, "device" } };
}

// On a running timer the new interval takes effect at once, without another start.
void VideoDeviceManager::setHighPriorityUpdates(bool enabled)
{
    if (enabled == highPriorityUpdates_)
        return;
    highPriorityUpdates_ = enabled;
    pollTimer_.setInterval(enabled ? highPriorityPollMs : normalPollMs);
    emit highPriorityUpdatesChanged();
}

// Changes no rows itself; the next update adds or removes the screens and the region.
void VideoDeviceManager::setScreenDevicesEnabled(bool enabled)
{
    screenDevicesEnabled_ = enabled;
}

// Looks at the first row only: null when the list is empty or starts with something other than a
// camera.
VideoDeviceInfo* VideoDeviceManager::getFirstAvailable() const
{
    if (!devices_.isEmpty() && devices_.first()->type() == VideoDeviceInfo::Camera)
        return devices_.first();
    return nullptr;
}

// The first update comes one interval after the start. Stopping keeps the rows found so far.
void VideoDeviceManager::enableDeviceSearch(bool enable)
{
    if (enable)
        pollTimer_.start(normalPollMs);
    else
        pollTimer_.stop();
}

// Builds new objects on every call, and the caller must keep or delete each of them. The id is the
// position within the source's own kind, so a camera and a screen can both have id 0.
QList<VideoDeviceInfo*> VideoDeviceManager::currentSources()
{
    QList<VideoDeviceInfo*> fresh;
    const auto cameras = cameras_();
    for (int i = 0; i < cameras.size(); ++i)
        fresh << new VideoDeviceInfo(i, VideoDeviceInfo::Camera, cameras.at(i).description, cameras.at(i).uniqueName);
    if (screenDevicesEnabled_) {
        const auto screens = screens_();
        for (int i = 0; i < screens.size(); ++i) {
            // Identity is the name: screens without one would fold into one row.
            QString name = screens.at(i)->name();
            // The second screen (i = 1), if nameless, becomes "screen1".
            if (name.isEmpty())
                name = QStringLiteral("screen%1").arg(i);
            fresh << new VideoDeviceInfo(i, VideoDeviceInfo::Screen, QString(), name, this);
        }
        fresh << new VideoDeviceInfo(0, VideoDeviceInfo::Region, QString(), QStringLiteral("region"), this);
    }
    return fresh;
}

// Rows [A, B] against a fresh listing [B, C]: A is removed, B keeps its object but its id goes
// from 1 to 0, C is appended, and the second object made for B is deleted. Keeping the object
// matters, as VideoCapture holds the pointer and stops when it is destroyed.
void VideoDeviceManager::update()
{
    const QList<VideoDeviceInfo*> fresh = currentSources();
    auto findIn = [](const QList<VideoDeviceInfo*>& list, const QString& uniqueName) -> VideoDeviceInfo* {
        for (VideoDeviceInfo* d : list)
            if (d->uniqueName() == uniqueName)
                return d;
        return nullptr;
    };

    // Collected first and removed later, because remove() changes devices_, which this loop is
    // walking.
    QList<VideoDeviceInfo*> removed;
    for (VideoDeviceInfo* row : qAsConst(devices_))
        if (!findIn(fresh, row->uniqueName()))
            removed << row;

    QList<VideoDeviceInfo*> added;
    QList<VideoDeviceInfo*> unused;
    for (VideoDeviceInfo* d : fresh) {
        if (VideoDeviceInfo* row = findIn(devices_, d->uniqueName())) {
            row->setId(d->id());
            unused << d;
        } else {
            added << d;
        }
    }
    for (VideoDeviceInfo* d : qAsConst(removed)) {
        remove(d);
        // Deferred, so code still handling deviceWasRemoved can use the pointer until control
        // returns to the event loop.
        d->deleteLater();
    }
    for (VideoDeviceInfo* d : qAsConst(added)) {
        // Kept rows are owned by the manager, whatever parent the listing gave them.
        d->setParent(this);
        append(d);
    }
    // These never became rows, so nobody else holds them and they can go at once.
    qDeleteAll(unused);
}

// Adds at the end. The signals come after endInsertRows, so listeners already see the new row.
void VideoDeviceManager::append(VideoDeviceInfo* device)
{
    const int row = devices_.size();
    FLOG_DEBUG << "device added" << flog::make_field("obj", *this) << flog::make_field("index", row)
               << flog::make_field("device", device);
    beginInsertRows(QModelIndex(), row, row);
    devices_.append(device);
    endInsertRows();
    emit deviceWasAdded(device);
    emit emptyChanged();
}

// Takes the row out without deleting the device; that is left to update. A device not in the list
// is only logged, as beginRemoveRows must not be called with row -1.
void VideoDeviceManager::remove(VideoDeviceInfo* device)
{
    const int row = devices_.indexOf(device);
    if (row < 0) {
        FLOG_DEBUG << "removed device not found in our device list" << flog::make_field("obj", *this)
                   << flog::make_field("device", device);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    devices_.removeAt(row);
    endRemoveRows();
    FLOG_DEBUG << "device removed" << flog::make_field("obj", *this) << flog::make_field("device", device)
               << flog::make_field("index", row);
    emit deviceWasRemoved(device);
    emit emptyChanged();
}

std::ostream& operator<<(std::ostream& os, const VideoDeviceManager& manager)
{
    return os << "VideoDeviceManager[devices=" << manager.rowCount() << "]";
}
