#include "test_bench.h"

#include "utils/paths.h"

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
        const QString scheme = type == StreamType::Audio ? QStringLiteral("ts3") : QStringLiteral("marlix");
        infos.append(MediaStreamInfo(QStringLiteral("self-") + name,
            QUrl(QStringLiteral("%1://127.0.0.1:9/self-%2").arg(scheme, name)), type, StreamDir::Upstream, true));
    }
    return infos;
}

} // namespace

TestBench::TestBench(FakeApplication* application, QObject* parent)
    : QObject(parent)
    , application_(application)
{
}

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
        permissionRequests_.append(QVariant(QVariantList { static_cast<int>(type), value }));
        emit permissionRequestsChanged();
    });
    application_->clientService()->setSelf(self_);
    return self_;
}

void TestBench::setSelfUpstreams(const QStringList& upstreams)
{
    if (self_)
        self_->updateStreams(upstreamInfos(upstreams));
}

void TestBench::removeSelf()
{
    application_->clientService()->setSelf(nullptr);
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
