#pragma once

#include "models/notification_manager.h"
#include "models/user_model.h"
#include "stream/stream_manager.h"

#include <QObject>
#include <QQmlContext>
#include <QString>
#include <QVariantMap>

// Feeds a real participant model the way the event stream does, for QML
// tests that cannot build UserInfo values themselves; publishes it with the
// other native objects the room view reads.
class RoomFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(UserModel* userModel READ userModel CONSTANT)

public:
    explicit RoomFixture(QObject* parent = nullptr);

    UserModel* userModel() { return &users_; }
    // "userModel", "streamManager", "notificationManager" and this as "roomFixture".
    void publish(QQmlContext* context);

    // Keys of `flags`: self, vip, admin, canPromote, fake (bool), city,
    // initials (string), state (UserState number, Connected when absent).
    Q_INVOKABLE void addUser(const QString& id, const QString& name, const QVariantMap& flags = {});
    Q_INVOKABLE void setState(const QString& id, int state);
    Q_INVOKABLE void setTalking(const QString& id, bool talking);
    Q_INVOKABLE void removeUser(const QString& id);
    Q_INVOKABLE void clear();
    // Marks a participant as sharing its screen through `downstream` (null:
    // not sharing). Returns false where the participant's relay downstream is
    // a real property that only a live relay stream can set.
    Q_INVOKABLE bool setScreenDownstream(const QString& id, QObject* downstream);

private:
    UserModel users_;
    StreamManager streams_;
    NotificationManager notifications_ { false };
    QMap<QString, UserInfo> infos_;
};
