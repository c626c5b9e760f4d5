#pragma once

#include "fake_app.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// What a test needs from outside QML: the settings files as the program
// would find them on disk, and the real models fed the way the service
// client feeds them.
class ShellTestSupport : public QObject {
    Q_OBJECT

public:
    ShellTestSupport(
        UserModel* users, ChatModel* chats, MeetingRoomModel* rooms, FakeApp* app, QObject* parent = nullptr);

    // The current room, as the room list and the link name it; empty: none.
    Q_INVOKABLE void setRoom(const QString& id, const QString& name);
    // A participant as an update of the event stream describes it; the own
    // one also becomes the service client's self.
    Q_INVOKABLE void addUser(const QString& id, const QVariantMap& info);
    Q_INVOKABLE void removeUser(const QString& id);
    Q_INVOKABLE void clearUsers();
    Q_INVOKABLE void addChat(const QString& id, const QString& senderId, const QString& text);
    // `count` messages "<prefix><n>", n counting from `from`, as the event
    // stream hands on what arrived together: one insertion.
    Q_INVOKABLE void addChats(const QString& prefix, int from, int count, const QString& senderId);
    Q_INVOKABLE void clearChats();

    // Writes (or with an undefined value removes) one key of a local settings
    // file, as a previous run would have left it.
    Q_INVOKABLE void writeSetting(const QString& filename, const QString& key, const QVariant& value) const;
    Q_INVOKABLE QVariant readSetting(const QString& filename, const QString& key) const;
    Q_INVOKABLE void removeSettingsFile(const QString& filename) const;

private:
    UserModel* users_;
    ChatModel* chats_;
    MeetingRoomModel* rooms_;
    FakeApp* app_;
};
