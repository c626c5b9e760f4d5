#include "room_fixture.h"

#include "models/user.h"
#include "models/user_state.h"
#include "settings/core_settings.h"
#include "support/fake_app.h"

#include <QMetaObject>

RoomFixture::RoomFixture(RoomNatives* natives, QObject* parent)
    : QObject(parent)
    , natives_(natives)
    , coreSettings_(core_settings::create())
    , app_(new FakeApp(coreSettings_.get(), this))
{
    coreSettings_->setting(QStringLiteral("Language"))->setValue(QStringLiteral("en"));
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

void RoomFixture::addUser(const QString& id, const QString& name, const QVariantMap& flags)
{
    UserInfo info;
    info.name = name;
    info.self = flags.value(QStringLiteral("self")).toBool();
    info.vip = flags.value(QStringLiteral("vip")).toBool();
    info.admin = flags.value(QStringLiteral("admin")).toBool();
    info.canPromote = flags.value(QStringLiteral("canPromote")).toBool();
    info.fake = flags.value(QStringLiteral("fake")).toBool();
    info.city = flags.value(QStringLiteral("city")).toString();
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        initials += word.left(1).toUpper();
    info.initials = flags.value(QStringLiteral("initials"), initials.left(2)).toString();
    info.state = flags.value(QStringLiteral("state"), int(UserState::Connected)).toInt();
    infos_.insert(id, info);
    users_.userUpdate(id, info, {});
}

void RoomFixture::setState(const QString& id, int state)
{
    UserInfo& info = infos_[id];
    info.state = state;
    users_.userUpdate(id, info, {});
}

void RoomFixture::setTalking(const QString& id, bool talking)
{
    users_.userTalking(id, talking);
}

void RoomFixture::removeUser(const QString& id)
{
    infos_.remove(id);
    users_.userLeft(id);
}

void RoomFixture::clear()
{
    infos_.clear();
    users_.clearUsers();
}

bool RoomFixture::setScreenDownstream(const QString& id, QObject* downstream)
{
    User* user = users_.getUserById(id);
    if (!user || User::staticMetaObject.indexOfProperty("screenMarlixDownstream") >= 0)
        return false;
    user->setProperty("screenMarlixDownstream", QVariant::fromValue(downstream));
    // The model turns any of the participant's listed change signals into a
    // row change, on which the views re-filter; the city's has no other effect.
    return QMetaObject::invokeMethod(user, "cityChanged");
}
