/*
 * Keeps the message log behind an item model, optionally with a tray icon. notify() stamps a
 * message, links it to the model, adds its row and announces it. A row leaves in one of two ways:
 * through removeExpired() when the message reports that its context is gone, or through
 * notificationInfoDestroyed() when the message is deleted for another reason. Both find the row by
 * pointer with findId().
 */
#include "models/notification_manager.h"

#include "flog/flog.h"
#include "types/qml_module.h"

#include <QMap>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <QtQml>

NotificationManager::NotificationManager(bool trayIcon, QObject* parent)
    : ItemModelBase(QStringLiteral("notification"), parent)
    , notifications_(this)
    , clock_([] { return QDateTime::currentDateTime(); })
{
    if (trayIcon) {
        trayIcon_ = new QSystemTrayIcon(this);
        trayIcon_->show();
    }
}

NotificationManager::~NotificationManager()
{
    if (trayIcon_)
        trayIcon_->hide();
    for (NotificationInfo* info : notifications_.takeAll()) {
        // Unlinked first, or each deletion would call notificationInfoDestroyed() on the emptied
        // list and log a warning.
        disconnect(info, nullptr, this, nullptr);
        delete info;
    }
}

int NotificationManager::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : notifications_.size();
}

QVariant NotificationManager::data(const QModelIndex& index, int role) const
{
    return itemData(notifications_, index, role);
}

void NotificationManager::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void NotificationManager::notify(
    NotificationContext* context, int priority, const QString& title, const QString& message)
{
    if (!context)
        return;
    // With "ap" the hour runs on a 12-hour clock: 14:05 is stamped "02:05 pm".
    const QString timestamp = clock_().toString(QStringLiteral("hh:mm ap"));
    auto* info = new NotificationInfo(context, priority, timestamp, title, message, this);
    connect(info, &QObject::destroyed, this, &NotificationManager::notificationInfoDestroyed);
    // The row goes while the message is still whole: views and QML bindings
    // may read it during the removal, which they could not inside its
    // destructor.
    connect(info, &NotificationInfo::contextChanged, this, [this, info] {
        if (!info->context())
            removeExpired(info);
    });
    QQmlEngine::setObjectOwnership(info, QQmlEngine::CppOwnership);
    // Added before the signal, so a receiver already finds the row in the model.
    notifications_.add(info->id(), info);
    emit notificationReceived(info);
}

void NotificationManager::notify(
    NotificationContext* context, NotificationInfo::EPriority priority, const QString& title, const QString& message)
{
    notify(context, static_cast<int>(priority), title, message);
}

// Compares addresses only, because in a call from notificationInfoDestroyed() the object is
// already past its own destructor and its id() cannot be read. The scan is linear in the number of
// messages; a null string means no row.
QString NotificationManager::findId(const QObject* notification) const
{
    const auto& map = notifications_.map();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == notification)
            return it.key();
    }
    return QString();
}

void NotificationManager::removeExpired(NotificationInfo* info)
{
    const QString id = findId(info);
    if (id.isNull())
        return;
    notifications_.remove(id);
    // The message is deleted later from the event loop; without this, its destroyed signal would
    // find no row and log the warning.
    disconnect(info, &QObject::destroyed, this, &NotificationManager::notificationInfoDestroyed);
}

void NotificationManager::notificationInfoDestroyed(QObject* notification)
{
    const QString id = findId(notification);
    if (id.isNull()) {
        FLOG_WARNING << "destroyed notification is missing from the model" << flog::make_field("obj", *this);
        return;
    }
    notifications_.remove(id);
}

void NotificationManager::registerType()
{
    qRegisterMetaType<QMap<QString, NotificationContext*>>("QMap<QString, NotificationContext*>");
    qmlRegisterUncreatableType<NotificationManager>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "NotificationManager", QString::fromLatin1(qml_reason::providedByCppSide));
}
