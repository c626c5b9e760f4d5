/*
 * Lets QML tests drive the models and the settings files directly. Participants, rooms and chat
 * messages go straight into the models passed in, which this object uses but does not own, and the
 * fake client's self is kept in step as the own user comes and goes. Settings calls open the named
 * file afresh each time, so nothing is cached here between them.
 */
#include "shell_test_support.h"

#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/user_model.h"
#include "utils/paths.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

ShellTestSupport::ShellTestSupport(
    UserModel* users, ChatModel* chats, MeetingRoomModel* rooms, FakeApp* app, QObject* parent)
    : QObject(parent)
    , users_(users)
    , chats_(chats)
    , rooms_(rooms)
    , app_(app)
{
}

void ShellTestSupport::setRoom(const QString& id, const QString& name)
{
    if (!id.isEmpty())
        rooms_->roomList({ MeetingRoomInfo(id, QStringLiteral("localhost"), name) });
    rooms_->setCurrentRoomId(id);
}

void ShellTestSupport::addUser(const QString& id, const QVariantMap& info)
{
    UserInfo u;
    u.self = info.value(QStringLiteral("self")).toBool();
    u.vip = info.value(QStringLiteral("vip")).toBool();
    u.canPromote = info.value(QStringLiteral("canPromote")).toBool();
    u.canScreenshare = info.value(QStringLiteral("canScreenshare")).toBool();
    u.name = info.value(QStringLiteral("name")).toString();
    u.city = info.value(QStringLiteral("city")).toString();
    u.initials = info.value(QStringLiteral("initials")).toString();
    u.state = info.value(QStringLiteral("state"), 0).toInt();
    users_->userUpdate(id, u, {});
    // The lookup works on the user just handed to the model, so userUpdate has to run first.
    if (u.self)
        app_->fakeClientService()->setSelf(users_->getUserById(id));
}

void ShellTestSupport::removeUser(const QString& id)
{
    if (app_->fakeClientService()->self() && app_->fakeClientService()->self()->id() == id)
        app_->fakeClientService()->setSelf(nullptr);
    users_->userLeft(id);
}

void ShellTestSupport::clearUsers()
{
    // Self is cleared before the model is emptied, so listeners to selfChanged let go of the user
    // first.
    app_->fakeClientService()->setSelf(nullptr);
    users_->clearUsers();
}

void ShellTestSupport::addChat(const QString& id, const QString& senderId, const QString& text)
{
    chats_->addChatMsg(ChatMsgInfo(id, senderId, text, QDateTime::currentDateTime(), {}));
}

void ShellTestSupport::addChats(const QString& prefix, int from, int count, const QString& senderId)
{
    QList<ChatMsgInfo> batch;
    const QDateTime now = QDateTime::currentDateTime();
    // Prefix "m", from 5 and count 3 give m5, m6 and m7, each id doubling as the text, stamped
    // now, now + 1 ms and now + 2 ms. The distinct times keep the order clear within one batch. A
    // count of zero hands on an empty list.
    for (int n = from; n < from + count; ++n) {
        const QString id = prefix + QString::number(n);
        batch << ChatMsgInfo(id, senderId, id, now.addMSecs(n - from), {});
    }
    chats_->addChatMsgs(batch);
}

void ShellTestSupport::clearChats()
{
    chats_->clearMsgs();
}

namespace {

QString settingsPath(const QString& filename)
{
    return QStringLiteral("%1/%2").arg(utils::appDataPath(QStringLiteral("settings")), filename);
}

} // namespace

void ShellTestSupport::writeSetting(const QString& filename, const QString& key, const QVariant& value) const
{
    QSettings ini(settingsPath(filename), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    // An undefined value from QML arrives as an invalid QVariant, which selects removal.
    if (value.isValid())
        ini.setValue(key, value);
    else
        ini.remove(key);
}

QVariant ShellTestSupport::readSetting(const QString& filename, const QString& key) const
{
    QSettings ini(settingsPath(filename), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    // A missing key or file yields an invalid QVariant, which QML sees as undefined.
    return ini.value(key);
}

void ShellTestSupport::removeSettingsFile(const QString& filename) const
{
    QFile::remove(settingsPath(filename));
}
