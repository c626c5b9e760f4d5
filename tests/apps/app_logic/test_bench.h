#pragma once

#include "fake_application.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

// What a QML test file needs beyond the context objects: making the own
// participant with the upstreams the service granted. Lives on the main thread.
class TestBench : public QObject {
    Q_OBJECT
    // Every permission change the own participant asked for, as [type, value]
    // with the type as its number (Vip 0, Screenshare 1).
    Q_PROPERTY(QVariantList permissionRequests READ permissionRequests NOTIFY permissionRequestsChanged)

public:
    TestBench(FakeApplication* application, QObject* parent = nullptr);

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

signals:
    void permissionRequestsChanged();

private:
    FakeApplication* application_;
    User* self_ = nullptr;
    QVariantList permissionRequests_;
};
