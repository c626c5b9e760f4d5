#include "input/user_input_receiver.h"

#include "qml/qml_module.h"

#include <QQmlEngine>

UserInputReceiver::UserInputReceiver(QObject* parent)
    : QObject(parent)
{
}

void UserInputReceiver::registerType()
{
    qmlRegisterType<UserInputReceiver>(
        qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "UserInputReceiver");
}
