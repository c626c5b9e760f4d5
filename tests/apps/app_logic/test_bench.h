#pragma once

#include "fake_app.h"

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QVariantList>

// What a QML test file needs beyond the context objects: making the own
// participant with the upstreams the service granted. Lives on the main thread.
class TestBench : public QObject {
    Q_OBJECT
    // Every permission change the own participant asked for, as [type, value]
    // with the type as its number (Vip 0, Screenshare 1).
    Q_PROPERTY(QVariantList permissionRequests READ permissionRequests NOTIFY permissionRequestsChanged)

public:
    // The voice server the own audio upstream points at.
    static constexpr const char* voiceHost = "127.0.0.1";
    static constexpr unsigned int voicePort = 9987;
    static constexpr const char* voicePassword = "app-logic-voice";

    TestBench(FakeApp* application, QObject* parent = nullptr);

    // The own participant with an upstream for each of "audio", "video",
    // "screen" in `upstreams`; replaces the previous one.
    Q_INVOKABLE User* createSelf(const QStringList& upstreams, bool vip = false, bool canScreenshare = false);
    // Announces another set of upstreams for the own participant.
    Q_INVOKABLE void setSelfUpstreams(const QStringList& upstreams);
    Q_INVOKABLE void removeSelf();
    QVariantList permissionRequests() const { return permissionRequests_; }
    Q_INVOKABLE void clearPermissionRequests();
    Q_INVOKABLE bool resourceExists(const QString& path) const;
    // Forgets what earlier tests saved in the interface's settings file.
    Q_INVOKABLE void removeLocalSettings() const;

    // The system's microphones, by unique name; the first is the default.
    Q_INVOKABLE void setMicrophones(const QStringList& uniqueNames) const;
    // A key going down or up anywhere on the desktop.
    Q_INVOKABLE void globalKey(int key, bool down) const;
    // The system's cameras as [name, unique name] pairs, in the platform's
    // order; the device list takes them in at once instead of at its next poll.
    Q_INVOKABLE void setCameras(const QVariantList& cameras) const;
    // Screens and the screen region join the device list, or leave it.
    Q_INVOKABLE void setScreenDevices(bool enabled) const;
    // A relay address on loopback that accepts connections and never answers,
    // so a stream to it stays in its handshake.
    Q_INVOKABLE QString silentRelayUrl(const QString& path);
    // The voice server ends every connection to it.
    Q_INVOKABLE void dropVoiceConnections() const;

signals:
    void permissionRequestsChanged();

private:
    FakeApp* application_;
    User* self_ = nullptr;
    QVariantList permissionRequests_;
    QTcpServer silentRelay_;
};
