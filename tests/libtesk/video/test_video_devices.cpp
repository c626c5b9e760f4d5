#include "video/video_device_info.h"
#include "video/video_device_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

class TestVideoDevices : public QObject {
    Q_OBJECT

private slots:
    void secondManagerIsRefused()
    {
        VideoDeviceManager first;
        try {
            VideoDeviceManager second;
            QFAIL("a second manager was created");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QStringLiteral("VideoDeviceManager only one instance allowed"));
        }
        QCOMPARE(VideoDeviceManager::instance(), &first);
    }

    // Screens and the region are listed only once the application enables
    // them; a repeated poll without changes leaves the rows alone.
    void screensAndRegionAfterEnabling()
    {
        qRegisterMetaType<VideoDeviceInfo*>();
        VideoDeviceManager manager;
        QSignalSpy added(&manager, &VideoDeviceManager::deviceWasAdded);
        QMetaObject::invokeMethod(&manager, "update");
        const int cameras = manager.rowCount();
        QVERIFY(!manager.getFirstAvailable() || cameras > 0);

        manager.setScreenDevicesEnabled(true);
        QMetaObject::invokeMethod(&manager, "update");
        const int screens = QGuiApplication::screens().size();
        QCOMPARE(manager.rowCount(), cameras + screens + 1);
        auto* region = manager.data(manager.index(manager.rowCount() - 1), Qt::UserRole + 1).value<VideoDeviceInfo*>();
        QVERIFY(region);
        QCOMPARE(region->type(), VideoDeviceInfo::Region);
        QCOMPARE(region->uniqueName(), QStringLiteral("region"));
        auto* screen = manager.data(manager.index(cameras), Qt::UserRole + 1).value<VideoDeviceInfo*>();
        QCOMPARE(screen->type(), VideoDeviceInfo::Screen);
        QCOMPARE(screen->uniqueName(), QGuiApplication::screens().first()->name());
        QCOMPARE(added.count(), cameras + screens + 1);
        QVERIFY(!manager.data(manager.index(manager.rowCount()), Qt::UserRole + 1).isValid());

        QMetaObject::invokeMethod(&manager, "update");
        QCOMPARE(added.count(), cameras + screens + 1);
        QCOMPARE(
            manager.data(manager.index(manager.rowCount() - 1), Qt::UserRole + 1).value<VideoDeviceInfo*>(), region);
    }
};

QTEST_MAIN(TestVideoDevices)
#include "test_video_devices.moc"
