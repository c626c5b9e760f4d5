/*
 * Drives VideoDeviceManager, a list model of cameras, screens and a region, and the proxy that
 * filters it by type. Most tests back the camera callback with a CameraRack: they change the rack,
 * call poll, and read rows, ids and signal counts at once instead of waiting for a timer. Only one
 * manager may exist at a time, so each test keeps its own as a local that is gone before the next
 * test starts. Racks are declared ahead of managers because the callback refers to them.
 */
#include "capture/video_device_filter_proxy_model.h"
#include "capture/video_device_info.h"
#include "capture/video_device_manager.h"

#include "../support/log_capture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Qt::UserRole + 1 is 257, the device role. Taking the base model class lets this read the manager
// and the proxy alike.
VideoDeviceInfo* deviceAt(const QAbstractItemModel& model, int row)
{
    return model.data(model.index(row, 0), Qt::UserRole + 1).value<VideoDeviceInfo*>();
}

QStringList uniqueNames(const QAbstractItemModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << deviceAt(model, row)->uniqueName();
    return names;
}

// The offscreen platform's screen has no name; the list makes one up so
// that screens without names do not fold into one row.
QString screenName(int index)
{
    const QString name = QGuiApplication::screens().at(index)->name();
    return name.isEmpty() ? QStringLiteral("screen%1").arg(index) : name;
}

// Calls the slot by name. Manager and test share a thread, so the call is direct and the rows are
// up to date on return. A name that no longer matches gives a runtime warning, not a build error.
void poll(VideoDeviceManager& manager)
{
    QMetaObject::invokeMethod(&manager, "update");
}

// The cameras a test plugs in and out.
struct CameraRack {
    QList<CameraSourceInfo> cameras;
    // The display name and the unique name differ, as in "Camera cam" and "cam", so a check can
    // tell which one a device returns.
    void plug(const QString& name) { cameras.append({ QStringLiteral("Camera ") + name, name }); }
    void unplug(const QString& name)
    {
        cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                          [&](const CameraSourceInfo& c) { return c.uniqueName == name; }),
            cameras.end());
    }
};

} // namespace

class TestVideoDevices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        // Lets QSignalSpy record the VideoDeviceInfo* arguments, which are read back after a
        // removal.
        qRegisterMetaType<VideoDeviceInfo*>();
    }

    // Rows are diffed by unique name: new sources are appended, vanished ones
    // removed, survivors keep their object and take their new position as id.
    void pollingFollowsTheSources()
    {
        CameraRack rack;
        rack.plug("/dev/video0");
        VideoDeviceManager manager;
        manager.setCameraList([&] { return rack.cameras; });
        manager.setScreenDevicesEnabled(true);
        const QString screen = screenName(0);
        QSignalSpy added(&manager, &VideoDeviceManager::deviceWasAdded);
        QSignalSpy removed(&manager, &VideoDeviceManager::deviceWasRemoved);
        QSignalSpy empty(&manager, &VideoDeviceManager::emptyChanged);
        LogCapture::instance().clear();

        poll(manager);
        // Holds with exactly one screen: the first poll lists cameras, then screens, then the
        // region.
        QCOMPARE(uniqueNames(manager), (QStringList { "/dev/video0", screen, "region" }));
        QCOMPARE(added.count(), 3);
        // emptyChanged comes with each added row, not only when the list stops being empty.
        QCOMPARE(empty.count(), 3);
        QCOMPARE(LogCapture::instance().count("device added"), 3);
        VideoDeviceInfo* first = deviceAt(manager, 0);
        QCOMPARE(first->type(), VideoDeviceInfo::Camera);
        QCOMPARE(first->name(), QStringLiteral("Camera /dev/video0"));
        // Ids count within a type: the screen in row 1 and the region in row 2 are each the first
        // of their kind, so both have 0.
        QCOMPARE(deviceAt(manager, 1)->id(), 0);
        QCOMPARE(deviceAt(manager, 2)->id(), 0);

        // A poll without change touches nothing and keeps no fresh object.
        poll(manager);
        QCOMPARE(added.count(), 3);
        // Devices are children of the manager, so a spare object left over from the second poll
        // would be counted here.
        QCOMPARE(manager.findChildren<VideoDeviceInfo*>().size(), 3);

        rack.plug("/dev/video2");
        poll(manager);
        // The new camera goes to the end, behind the region, so rows are not kept grouped by type.
        QCOMPARE(uniqueNames(manager), (QStringList { "/dev/video0", screen, "region", "/dev/video2" }));
        QCOMPARE(manager.getFirstAvailable(), first);
        VideoDeviceInfo* second = deviceAt(manager, 3);
        QCOMPARE(second->id(), 1);

        QSignalSpy idChanged(second, &VideoDeviceInfo::idChanged);
        QSignalSpy firstGone(first, &QObject::destroyed);
        rack.unplug("/dev/video0");
        poll(manager);
        QCOMPARE(uniqueNames(manager), (QStringList { screen, "region", "/dev/video2" }));
        QCOMPARE(removed.count(), 1);
        // The removed device still exists at this point and is deleted once the event loop runs,
        // in the wait below.
        QCOMPARE(removed.first().first().value<VideoDeviceInfo*>(), first);
        // Now the only camera, it moves from id 1 to 0, although its row is 2.
        QCOMPARE(second->id(), 0);
        QCOMPARE(idChanged.count(), 1);
        QVERIFY(firstGone.wait(5000)); // deferred
        // Row 0 is now a screen: no default camera, even though one exists.
        QVERIFY(!manager.getFirstAvailable());
    }

    void dataAnswersEveryRole()
    {
        CameraRack rack;
        rack.plug("cam");
        VideoDeviceManager manager;
        manager.setCameraList([&] { return rack.cameras; });
        poll(manager);
        QCOMPARE(manager.roleNames(), (QHash<int, QByteArray> { { 257, "device" } }));
        // The role does not affect the answer: even 1000, which roleNames does not list, gives the
        // device.
        for (int role : { int(Qt::DisplayRole), 257, 1000 })
            QCOMPARE(
                manager.data(manager.index(0), role).value<VideoDeviceInfo*>()->uniqueName(), QStringLiteral("cam"));
        QVERIFY(!manager.data(manager.index(1), 257).isValid());
        QVERIFY(!manager.data(manager.index(-1), 257).isValid());
    }

    void pollInterval()
    {
        VideoDeviceManager manager;
        QVERIFY(!manager.polling());
        manager.enableDeviceSearch(true);
        QVERIFY(manager.polling());
        QCOMPARE(manager.pollInterval(), 2500);
        QSignalSpy priority(&manager, &VideoDeviceManager::highPriorityUpdatesChanged);
        manager.setHighPriorityUpdates(true);
        manager.setHighPriorityUpdates(true);
        QCOMPARE(priority.count(), 1);
        QCOMPARE(manager.pollInterval(), 500);
        // Enabling the search again puts the interval back to 2500 although high priority was not
        // switched off, so the order of the two calls matters.
        manager.enableDeviceSearch(true);
        QCOMPARE(manager.pollInterval(), 2500);
        manager.enableDeviceSearch(false);
        QVERIFY(!manager.polling());
    }

    void filterByType_data()
    {
        QTest::addColumn<QList<int>>("allowed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("cameras") << QList<int> { VideoDeviceInfo::Camera } << QStringList { "cam0", "cam1" };
        QTest::newRow("region") << QList<int> { VideoDeviceInfo::Region } << QStringList { "region" };
        // An empty list lets nothing through; it does not mean that the filter is off.
        QTest::newRow("nothing allowed") << QList<int>() << QStringList();
        QTest::newRow("windows") << QList<int> { VideoDeviceInfo::Window } << QStringList();
    }
    void filterByType()
    {
        QFETCH(QList<int>, allowed);
        QFETCH(QStringList, rows);
        CameraRack rack;
        rack.plug("cam0");
        rack.plug("cam1");
        VideoDeviceManager manager;
        manager.setCameraList([&] { return rack.cameras; });
        manager.setScreenDevicesEnabled(true);
        poll(manager);
        VideoDeviceFilterProxyModel proxy;
        proxy.setSourceModel(&manager);
        proxy.setAllowedTypes(allowed);
        QCOMPARE(uniqueNames(proxy), rows);
        QCOMPARE(proxy.size(), rows.size());
        // The proxy gives its first accepted row, so this can be the region, whereas the manager
        // gives a device only while row 0 is a camera.
        VideoDeviceInfo* firstRow = rows.isEmpty() ? nullptr : deviceAt(proxy, 0);
        QCOMPARE(proxy.getFirstAvailable(), firstRow);
    }

    // QML may set the source, read the size and only then the allowed types:
    // the devices already listed must appear then.
    void allowedTypesAfterTheFirstRead()
    {
        CameraRack rack;
        rack.plug("cam0");
        VideoDeviceManager manager;
        manager.setCameraList([&] { return rack.cameras; });
        poll(manager);
        VideoDeviceFilterProxyModel proxy;
        proxy.setSourceModel(&manager);
        QCOMPARE(proxy.size(), 0);
        QVERIFY(!proxy.getFirstAvailable());
        QSignalSpy allowedChanged(&proxy, &VideoDeviceFilterProxyModel::allowedTypesChanged);
        QSignalSpy sizeChanged(&proxy, &VideoDeviceFilterProxyModel::sizeChanged);
        proxy.setAllowedTypes({ VideoDeviceInfo::Camera });
        proxy.setAllowedTypes({ VideoDeviceInfo::Camera });
        QCOMPARE(allowedChanged.count(), 1);
        QCOMPARE(proxy.size(), 1);

        // Drops the signals from setting the types. After this there is one for each row change:
        // one for cam1, then two as both cameras go, three in all.
        sizeChanged.clear();
        rack.plug("cam1");
        poll(manager);
        QCOMPARE(uniqueNames(proxy), (QStringList { "cam0", "cam1" }));
        QCOMPARE(sizeChanged.count(), 1);
        rack.cameras.clear();
        poll(manager);
        QCOMPARE(proxy.size(), 0);
        QCOMPARE(sizeChanged.count(), 3);
    }

    void secondManagerIsRefused()
    {
        VideoDeviceManager first;
        try {
            VideoDeviceManager second;
            QFAIL("a second manager was created");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QStringLiteral("VideoDeviceManager only one instance allowed"));
        }
        // The failed constructor must neither replace nor clear the registered instance.
        QCOMPARE(VideoDeviceManager::instance(), &first);
    }

    // Screens and the region are listed only once the application enables
    // them; a repeated poll without changes leaves the rows alone.
    void screensAndRegionAfterEnabling()
    {
        qRegisterMetaType<VideoDeviceInfo*>();
        // No camera callback is set, so the number of cameras is read from the model and later
        // counts are relative to it.
        VideoDeviceManager manager;
        QSignalSpy added(&manager, &VideoDeviceManager::deviceWasAdded);
        QMetaObject::invokeMethod(&manager, "update");
        const int cameras = manager.rowCount();
        QVERIFY(!manager.getFirstAvailable() || cameras > 0);

        manager.setScreenDevicesEnabled(true);
        QMetaObject::invokeMethod(&manager, "update");
        const int screens = QGuiApplication::screens().size();
        // One row for each screen and a last one for the region: with no cameras and one screen
        // these are rows 0 and 1.
        QCOMPARE(manager.rowCount(), cameras + screens + 1);
        auto* region = manager.data(manager.index(manager.rowCount() - 1), Qt::UserRole + 1).value<VideoDeviceInfo*>();
        QVERIFY(region);
        QCOMPARE(region->type(), VideoDeviceInfo::Region);
        QCOMPARE(region->uniqueName(), QStringLiteral("region"));
        auto* screen = manager.data(manager.index(cameras), Qt::UserRole + 1).value<VideoDeviceInfo*>();
        QCOMPARE(screen->type(), VideoDeviceInfo::Screen);
        QCOMPARE(screen->uniqueName(), screenName(0));
        // The spy was set up before the first poll, so cameras found there are included.
        QCOMPARE(added.count(), cameras + screens + 1);
        QVERIFY(!manager.data(manager.index(manager.rowCount()), Qt::UserRole + 1).isValid());

        QMetaObject::invokeMethod(&manager, "update");
        QCOMPARE(added.count(), cameras + screens + 1);
        QCOMPARE(
            manager.data(manager.index(manager.rowCount() - 1), Qt::UserRole + 1).value<VideoDeviceInfo*>(), region);
    }
};

// QGuiApplication::screens needs a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestVideoDevices)
#include "test_video_devices.moc"
