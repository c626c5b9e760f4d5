#pragma once

#include "models/chat_model.h"
#include "models/meeting_room_model.h"
#include "models/notification_manager.h"
#include "models/user_model.h"
#include "settings/dyn_settings.h"
#include "stream/stream_manager.h"
#include "testrelay/test_relay.h"
#include "video/video_device_manager.h"
#include "voice/audio_connection_manager.h"
#include "voice/audio_device_manager.h"
#include "voice/ts3_client.h"

#include <QMap>
#include <QObject>
#include <QQmlContext>
#include <QString>
#include <QUrl>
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
// other native objects the room view reads. Cameras and shared screens are
// real relay downstreams from our test relay on loopback.
class RoomFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(UserModel* userModel READ userModel CONSTANT)

public:
    RoomFixture(RoomNatives* natives, QObject* parent = nullptr);
    ~RoomFixture() override;

    // Once per process, before any stream: the relay's test CA and a token.
    static void prepareStreams();

    UserModel* userModel() { return &users_; }
    // Every context property the program publishes (the application object a
    // fake, the rest real) and this as "roomFixture".
    void publish(QQmlContext* context);
    // Where a participant's camera is sent to (for a publisher of the test's own).
    QUrl cameraUrl(const QString& id) const;

    // Keys of `flags`: self, vip, admin, canPromote, fake, camera (bool), city,
    // initials (string), state (UserState number, Connected when absent).
    Q_INVOKABLE void addUser(const QString& id, const QString& name, const QVariantMap& flags = {});
    Q_INVOKABLE void setState(const QString& id, int state);
    Q_INVOKABLE void setTalking(const QString& id, bool talking);
    Q_INVOKABLE void setSharing(const QString& id, bool sharing);
    Q_INVOKABLE void removeUser(const QString& id);
    Q_INVOKABLE void clear();

private:
    struct Person {
        UserInfo info;
        bool camera = false;
        bool sharing = false;
    };
    void update(const QString& id);

    RoomNatives* natives_;
    testrelay::TestRelay relay_;
    UserModel users_;
    ChatModel chats_ { &users_ };
    MeetingRoomModel rooms_;
    StreamManager streams_;
    NotificationManager notifications_ { false };
    std::unique_ptr<DynSettings> coreSettings_;
    FakeApp* app_;
    QMap<QString, Person> people_;
};
