#include "room_fixture.h"

#include "models/user.h"
#include "models/user_state.h"
#include "settings/core_settings.h"
#include "stream/marlix_stream.h"
#include "support/fake_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>

RoomFixture::RoomFixture(RoomNatives* natives, QObject* parent)
    : QObject(parent)
    , natives_(natives)
    , coreSettings_(core_settings::create())
    , app_(new FakeApp(coreSettings_.get(), this))
{
    coreSettings_->setting(QStringLiteral("Language"))->setValue(QStringLiteral("en"));
    if (!relay_.listen())
        qWarning("room fixture: the test relay could not listen on loopback");
}

RoomFixture::~RoomFixture()
{
    users_.clearUsers();
    streams_.shutdown();
    // Relay streams end on the event loop; the manager must outlive them.
    QElapsedTimer waited;
    waited.start();
    while (!streams_.isShutdownComplete() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void RoomFixture::prepareStreams()
{
    MarlixStream::setAccessToken(QString::fromStdString(testrelay::RelayOptions().token));
    StreamManager::initializeMarlixCertificates(true);
}

void RoomFixture::publish(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("roomFixture"), this);
    context->setContextProperty(QStringLiteral("userModel"), &users_);
    context->setContextProperty(QStringLiteral("streamManager"), &streams_);
    context->setContextProperty(QStringLiteral("notificationManager"), &notifications_);
    context->setContextProperty(QStringLiteral("chatModel"), &chats_);
    context->setContextProperty(QStringLiteral("roomModel"), &rooms_);
    context->setContextProperty(QStringLiteral("coreSettings"), coreSettings_.get());
    context->setContextProperty(QStringLiteral("App"), app_);
    context->setContextProperty(QStringLiteral("appInfo"), new FakeAppInfo(this));
    context->setContextProperty(QStringLiteral("audioConnectionManager"), &natives_->audioConnection);
    context->setContextProperty(QStringLiteral("audioDeviceManager"), &natives_->audioDevices);
    context->setContextProperty(QStringLiteral("videoDeviceManager"), &natives_->videoDevices);
}

QUrl RoomFixture::cameraUrl(const QString& id) const
{
    return relay_.url(QStringLiteral("cam-") + id);
}

void RoomFixture::addUser(const QString& id, const QString& name, const QVariantMap& flags)
{
    Person& p = people_[id];
    p.info.name = name;
    p.info.self = flags.value(QStringLiteral("self")).toBool();
    p.info.vip = flags.value(QStringLiteral("vip")).toBool();
    p.info.admin = flags.value(QStringLiteral("admin")).toBool();
    p.info.canPromote = flags.value(QStringLiteral("canPromote")).toBool();
    p.info.fake = flags.value(QStringLiteral("fake")).toBool();
    p.info.city = flags.value(QStringLiteral("city")).toString();
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        initials += word.left(1).toUpper();
    p.info.initials = flags.value(QStringLiteral("initials"), initials.left(2)).toString();
    p.info.state = flags.value(QStringLiteral("state"), int(UserState::Connected)).toInt();
    p.info.subroomId = User::lobbyId();
    p.camera = flags.value(QStringLiteral("camera")).toBool();
    update(id);
}

void RoomFixture::setState(const QString& id, int state)
{
    people_[id].info.state = state;
    update(id);
}

void RoomFixture::setTalking(const QString& id, bool talking)
{
    users_.userTalking(id, talking);
}

void RoomFixture::setSharing(const QString& id, bool sharing)
{
    people_[id].sharing = sharing;
    update(id);
}

void RoomFixture::removeUser(const QString& id)
{
    people_.remove(id);
    users_.userLeft(id);
}

void RoomFixture::clear()
{
    people_.clear();
    users_.clearUsers();
}

void RoomFixture::update(const QString& id)
{
    const Person& p = people_[id];
    QList<MediaStreamInfo> media;
    if (p.camera)
        media << MediaStreamInfo(
            QStringLiteral("cam-") + id, cameraUrl(id), StreamType::VideoFace, StreamDir::Downstream, true);
    // A share that ends stays announced, inactive, as the service reports it.
    media << MediaStreamInfo(QStringLiteral("scr-") + id, relay_.url(QStringLiteral("scr-") + id),
        StreamType::VideoScreen, StreamDir::Downstream, p.sharing);
    users_.userUpdate(id, p.info, media);
}
