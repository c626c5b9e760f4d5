/*
 * Carries one message's fixed fields and follows the life of its context: when the context is
 * destroyed, the message clears its pointer, tells its listeners and schedules its own deletion.
 */
#include "models/notification_info.h"

#include "types/qml_module.h"
#include "utils/qt_printers.h"

#include <QUuid>
#include <QtQml>

NotificationInfo::NotificationInfo(
    NotificationContext* context, int priority, QString timestamp, QString title, QString message, QObject* parent)
    : QObject(parent)
    , id_(QUuid::createUuid().toString())
    , context_(context)
    , title_(std::move(title))
    , message_(std::move(message))
    , timestamp_(std::move(timestamp))
    , priority_(priority)
{
    if (context_)
        connect(context_, &QObject::destroyed, this, &NotificationInfo::contextDestroyed);
}

void NotificationInfo::contextDestroyed(QObject*)
{
    // Cleared before the signal, because the manager's handler drops the row only when context()
    // is null. Deletion waits for the event loop, so listeners still see a whole object.
    context_ = nullptr;
    emit contextChanged();
    deleteLater();
}

void NotificationInfo::registerType()
{
    qmlRegisterUncreatableType<NotificationInfo>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor,
        "NotificationInfo", QString::fromLatin1(qml_reason::doNotInstantiate));
}

std::ostream& operator<<(std::ostream& os, const NotificationInfo& info)
{
    return os << "NotificationInfo[id=" << info.id() << ",priority=" << info.priority() << ",title=" << info.title()
              << "]";
}
