#pragma once

#include "models/user.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Stand-ins for the native application object and its meeting-service client,
// with the names the interface reads. The real ones need a service to talk to;
// the interface only reads a few flags, the own participant, and emits one
// request, which these let a test set and observe.
class FakeClientService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(User* self READ self NOTIFY selfChanged)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)

public:
    using QObject::QObject;

    bool connected() const { return connected_; }
    void setConnected(bool connected);
    User* self() const { return self_; }
    void setSelf(User* self);
    QString roomId() const { return roomId_; }
    void setRoomId(const QString& roomId);

signals:
    void connectedChanged();
    void selfChanged();
    void roomIdChanged();
    // Without the real signal's default arguments: a spy would bind to a clone
    // that carries only the first two.
    void addFakeUser(QString roomId, QString userId, bool vip, int count);

private:
    bool connected_ = false;
    QPointer<User> self_;
    QString roomId_;
};

class FakeApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool devMode READ devMode WRITE setDevMode NOTIFY devModeChanged)
    Q_PROPERTY(QObject* clientService READ clientServiceObject CONSTANT)
    Q_PROPERTY(QString languageChangeMarker READ languageChangeMarker CONSTANT)

public:
    using QObject::QObject;

    bool devMode() const { return devMode_; }
    void setDevMode(bool devMode);
    FakeClientService* clientService() { return &clientService_; }
    QObject* clientServiceObject() { return &clientService_; }
    QString languageChangeMarker() const { return QString(); }

signals:
    void devModeChanged();

private:
    bool devMode_ = false;
    FakeClientService clientService_;
};
