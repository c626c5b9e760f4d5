#pragma once

#include "models/item_list.h"
#include "models/item_model_base.h"
#include "models/notification_context.h"
#include "models/notification_info.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <ostream>

class QSystemTrayIcon;

// The notification log: every message raised since start, one row each, until
// its context goes. Lives on the main thread.
class NotificationManager : public ItemModelBase {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit NotificationManager(bool trayIcon, QObject* parent = nullptr);
    ~NotificationManager() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A message for the context; nothing without one.
    Q_INVOKABLE void notify(NotificationContext* context, int priority, const QString& title, const QString& message);
    Q_INVOKABLE void notify(NotificationContext* context, NotificationInfo::EPriority priority, const QString& title,
        const QString& message);

    // Where message times come from; the local clock unless a test sets another.
    void setClock(Clock clock);

    static void registerType();

signals:
    void notificationReceived(NotificationInfo* notification);

private slots:
    void notificationInfoDestroyed(QObject* notification);

private:
    void removeExpired(NotificationInfo* info);
    QString findId(const QObject* notification) const;

    ItemList<NotificationInfo> notifications_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    Clock clock_;
};
