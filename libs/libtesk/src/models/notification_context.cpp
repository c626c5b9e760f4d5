/*
 * Holds a notification source's name and display flag for QML, where each setter ignores an equal
 * value, so that bindings writing the same value back raise no signal and cannot loop.
 */
#include "models/notification_context.h"

#include "types/qml_module.h"

#include <QtQml>

NotificationContext::NotificationContext(QObject* parent)
    : QObject(parent)
{
}

void NotificationContext::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    emit nameChanged();
}

void NotificationContext::setDisplay(bool display)
{
    if (display == display_)
        return;
    display_ = display;
    emit displayChanged();
}

void NotificationContext::registerType()
{
    qmlRegisterType<NotificationContext>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "NotificationContext");
}
