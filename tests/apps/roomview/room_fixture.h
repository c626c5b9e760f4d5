#pragma once

#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user_model.h"
#include "settings/dyn_settings.h"
#include "stream/stream_manager.h"
#include "video/video_device_manager.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QObject>
#include <QQmlContext>
#include <QString>
#include <QVariantMap>

#include <memory>

class FakeApp;

// One of each per process, as in the program: the voice objects and the
// device list refuse a second instance.
struct RoomNatives {
    TS3Client ts3;
    AudioConnectionManager audioConnection { AudioConnectionManager::Lib_TS3 };
    AudioDeviceManager audioDevices;
    VideoDeviceManager videoDevices;
};

// Feeds a real participant model the way the event stream does, for QML
// tests that cannot build UserInfo values themselves; publishes it with the
// other native objects the room view reads.
class RoomFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(UserModel* userModel READ userModel CONSTANT)

public:
    RoomFixture(RoomNatives* natives, QObject* parent = nullptr);

    UserModel* userModel() { return &users_; }
    // Every context property the program publishes (the application object a
    // fake, the rest real) and this as "roomFixture".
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
    RoomNatives* natives_;
    UserModel users_;
    ChatModel chats_ { &users_ };
    MeetingRoomModel rooms_;
    StreamManager streams_;
    NotificationManager notifications_ { false };
    std::unique_ptr<DynSettings> coreSettings_;
    FakeApp* app_;
    QMap<QString, UserInfo> infos_;
};
