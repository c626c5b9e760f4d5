#pragma once

#include "fake_app.h"
#include "models/user_model.h"
#include "testrelay/test_relay.h"

#include <QMap>
#include <QObject>
#include <QQmlContext>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// Feeds a real participant model the way the event stream does, for QML
// tests that cannot build UserInfo values themselves; publishes it with the
// other native objects the room view reads. Cameras and shared screens are
// real relay downstreams from our test relay on loopback.
class RoomFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(UserModel* userModel READ userModel CONSTANT)

public:
    RoomFixture(ProcessNatives* natives, QObject* parent = nullptr);

    // Once per process, before any stream: the relay's test CA and a token.
    static void prepareStreams();

    UserModel* userModel() { return context_.users(); }
    // Every context property the program publishes (the application object a
    // fake, the rest real) and this as "roomFixture".
    void publish(QQmlContext* context);
    // Where a participant's camera and shared screen are sent to (for a
    // publisher of the test's own).
    QUrl cameraUrl(const QString& id) const;
    QUrl screenUrl(const QString& id) const;

    // Keys of `flags`: self, vip, admin, canPromote, fake, camera (bool), city,
    // initials (string), state (UserState number, Connected when absent).
    Q_INVOKABLE void addUser(const QString& id, const QString& name, const QVariantMap& flags = {});
    Q_INVOKABLE void setState(const QString& id, int state);
    Q_INVOKABLE void setTalking(const QString& id, bool talking);
    Q_INVOKABLE void setSharing(const QString& id, bool sharing);
    Q_INVOKABLE void removeUser(const QString& id);
    Q_INVOKABLE void clear();
    // Relay streams still held or still closing. A participant's stream
    // closes a few turns of the event loop after the participant is gone, and
    // one announced again with the same address meanwhile is handed the
    // closing stream, which then ends under it: tests that reuse addresses
    // wait for this to reach 0.
    Q_INVOKABLE int downstreamCount() const;

private:
    struct Person {
        UserInfo info;
        bool camera = false;
        bool sharing = false;
    };
    void update(const QString& id);

    // The relay outlives the context, whose end waits for the streams to it.
    testrelay::TestRelay relay_;
    AppContext context_;
    QMap<QString, Person> people_;
};
