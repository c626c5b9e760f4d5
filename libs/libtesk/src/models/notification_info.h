#pragma once

#include "models/notification_context.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <ostream>

// One message of the notification log. Created by the notification manager
// only; ends when its context is destroyed.
class NotificationInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(NotificationContext* context READ context NOTIFY contextChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString timestamp READ timestamp CONSTANT)
    Q_PROPERTY(int priority READ priority CONSTANT)

public:
    enum EPriority {
        Priority_Min = 0,
        Priority_Low = 1,
        Priority_Default = 2,
        Priority_High = 3,
        Priority_Max = 4,
    };
    Q_ENUM(EPriority)

    // Any priority number is kept as given.
    NotificationInfo(NotificationContext* context, int priority, QString timestamp, QString title, QString message,
        QObject* parent = nullptr);

    QString id() const { return id_; }
    // Null once the context is gone.
    NotificationContext* context() const { return context_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    // The creation time as "hh:mm ap".
    QString timestamp() const { return timestamp_; }
    int priority() const { return priority_; }

    static void registerType();

signals:
    void contextChanged();

private slots:
    void contextDestroyed(QObject* obj);

private:
    QString id_;
    NotificationContext* context_;
    QString title_;
    QString message_;
    QString timestamp_;
    int priority_;
};

// NotificationInfo[id=<id>,priority=<n>,title=<title>]
std::ostream& operator<<(std::ostream& os, const NotificationInfo& info);
