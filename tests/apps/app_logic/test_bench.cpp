/*
 * Gives interface tests the means to change what the interface sees: the own participant,
 * microphones, cameras, global keys and the voice connection. The participant is built here and
 * published through the fake client service, and the permission changes it asks for are collected
 * for the test to read. Device and key changes go to the simulated voice world and to process-wide
 * singletons, so they outlast one bench.
 */
#include "test_bench.h"

#include "capture/camera_source.h"
#include "capture/video_device_manager.h"
#include "input/global_key_listener.h"
#include "utils/paths.h"
#include "voice_sdk_hook.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>

namespace {

QList<MediaStreamInfo> upstreamInfos(const QStringList& upstreams)
{
    QList<MediaStreamInfo> infos;
    for (const QString& name : upstreams) {
        const StreamType type = name == QLatin1String("audio") ? StreamType::Audio
            : name == QLatin1String("video")                   ? StreamType::VideoFace
                                                               : StreamType::VideoScreen;
        // The audio upstream leads to the simulated voice server; the path is
        // its password.
        const QUrl url = type == StreamType::Audio ? QUrl(QStringLiteral("voice://%1:%2/%3")
                                                              .arg(QLatin1String(TestBench::voiceHost))
                                                              .arg(TestBench::voicePort)
                                                              .arg(QLatin1String(TestBench::voicePassword)))
                                                   : QUrl(QStringLiteral("marlix://127.0.0.1:9/self-") + name);
        infos.append(MediaStreamInfo(QStringLiteral("self-") + name, url, type, StreamDir::Upstream, true));
    }
    return infos;
}

} // namespace

TestBench::TestBench(FakeApp* application, QObject* parent)
    : QObject(parent)
    , application_(application)
{
}

// The previous participant goes first, so at most one exists. C++ ownership keeps the QML engine
// from collecting the object, which removeSelf deletes.
User* TestBench::createSelf(const QStringList& upstreams, bool vip, bool canScreenshare)
{
    removeSelf();
    UserInfo info;
    info.self = true;
    info.vip = vip;
    info.canScreenshare = canScreenshare;
    info.name = QStringLiteral("Me");
    self_ = new User(QStringLiteral("self-id"), info, upstreamInfos(upstreams), this);
    QQmlEngine::setObjectOwnership(self_, QQmlEngine::CppOwnership);
    connect(self_, &User::permissionChangeDesired, this, [this](UserPermissionType type, bool value) {
        // The outer QVariant keeps type and value together as one nested entry; appending the bare
        // list would add them as two separate entries.
        permissionRequests_.append(QVariant(QVariantList { static_cast<int>(type), value }));
        emit permissionRequestsChanged();
    });
    application_->fakeClientService()->setSelf(self_);
    return self_;
}

void TestBench::setSelfUpstreams(const QStringList& upstreams)
{
    if (self_)
        self_->updateStreams(upstreamInfos(upstreams));
}

void TestBench::removeSelf()
{
    // Must come before the delete: the service holds a QPointer, which deletion would clear, and
    // setSelf(nullptr) would then find no difference and emit no selfChanged.
    application_->fakeClientService()->setSelf(nullptr);
    delete self_;
    self_ = nullptr;
}

void TestBench::clearPermissionRequests()
{
    permissionRequests_.clear();
    emit permissionRequestsChanged();
}

bool TestBench::resourceExists(const QString& path) const
{
    return QFileInfo::exists(path);
}

void TestBench::removeLocalSettings() const
{
    QFile::remove(utils::appDataPath(QStringLiteral("settings")) + QStringLiteral("/app_settings_local.ini"));
}

// The first name becomes the default device: "a", "b" gives "Microphone a" with id "a" as default.
// An empty list leaves no devices and an empty default id.
void TestBench::setMicrophones(const QStringList& uniqueNames) const
{
    std::vector<voicesdk::Device> devices;
    for (const QString& name : uniqueNames)
        devices.push_back({ "Microphone " + name.toStdString(), name.toStdString() });
    voicesdk::setDevices(voicesdk::Direction::Capture, devices,
        uniqueNames.isEmpty() ? std::string() : uniqueNames.first().toStdString());
}

void TestBench::globalKey(int key, bool down) const
{
    GlobalKeyListener::instance()->onKeyEvent(static_cast<Qt::Key>(key), down);
}

void TestBench::dropVoiceConnections() const
{
    voicesdk::drop(voiceHost, voicePort, 0);
}

void TestBench::setCameras(const QVariantList& cameras) const
{
    QList<CameraSourceInfo> list;
    for (const QVariant& camera : cameras) {
        const QVariantList pair = camera.toList();
        list.append({ pair.value(0).toString(), pair.value(1).toString() });
    }
    VideoDeviceManager* manager = VideoDeviceManager::instance();
    // The lambda holds its own copy of the list, since the manager can call it after this function
    // has returned.
    manager->setCameraList([list] { return list; });
    // Called by name, so renaming update would still compile and only fail at run time.
    QMetaObject::invokeMethod(manager, "update");
}

void TestBench::setScreenDevices(bool enabled) const
{
    VideoDeviceManager* manager = VideoDeviceManager::instance();
    manager->setScreenDevicesEnabled(enabled);
    QMetaObject::invokeMethod(manager, "update");
}

QString TestBench::silentRelayUrl(const QString& path)
{
    // The relay starts on first use with a port the system picks; later calls reuse that port and
    // differ only in the path.
    if (!silentRelay_.isListening() && !silentRelay_.listen(QHostAddress::LocalHost))
        qFatal("no loopback port for the silent relay: %s", qPrintable(silentRelay_.errorString()));
    return QStringLiteral("marlix://127.0.0.1:%1/%2").arg(silentRelay_.serverPort()).arg(path);
}
